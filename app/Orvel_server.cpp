// The program unit: starts the units in their fixed order, builds the application in the
// first instance or hands the command-line files to the running one, and ends the units
// in reverse order.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/ProgramStoreHooks.h"
#include "app/ProgramUnits.h"
#include "ui/FileNotFound_DLG.h"
#include "audio/forms/Form_WaveEditor.h"
#include "project/Curve.h"
#include "project/forms/Form_CurveEditor.h"
#include "ui/Form_MediaPlayer.h"
#include "audio/forms/TrackbounceToWave_DLG.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "audio/forms/WaveTreiber_DLG.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/WaveMixer_StreamingMedia.h"
#include "audio/Wave_Command.h"
#include "control/Control_Manager.h"
#include "control/forms/Form_Comments.h"
#include "control/forms/Form_MOX_TCPIP.h"
#include "control/forms/RemoteCommands_Bindings.h"
#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/forms/Form_MOX_LAN_Adapter_Manager.h"
#include "control/forms/Form_RemoteControl.h"
#include "platform/ParallelPort.h"
#include "output/forms/Form_LumaGRIDOutput_RemoteScreen.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "control/remote/RemoteCommandsMoxNetPeers.h"
#include "devices/ZLNK_Command.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "foundation/InputState.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/GlobalSettings_DLG.h"
#include "editor/MehrspurEditor_Peers.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "explorer/forms/Form_Explorer.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "network/forms/Form_MOX_LAN_Client.h"
#include "network/forms/Form_MOX_LAN_Server.h"
#include "network/forms/MOX_LAN_ClientProgramHost.h"
#include "network/forms/MOX_LAN_ServerProgramHost.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "platform/PlatformPaths.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_CodecScan.h"
#include "presentation/LumaGRID_LoadObjectAudio.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "foundation/CachedFile_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "project/SearchPath_Manager.h"
#include "project/SubTrackCommands.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_FrameCapture.h"
#include "ui/AboutMeridon2_DLG.h"
#include "ui/Form_HintText.h"
#include "ui/Form_Info.h"
#include "ui/Form_Tools.h"
#include "ui/MOXDialogWithTimeOut.h"
#include "ui/ProgramEndOnSignal.h"

namespace {

// The program ends in its fixed order, as at the end of the desktop session, once the main
// loop runs again: each open box is answered with its safe default and each dialog
// cancelled (on a headless machine no one would answer them), and a project being opened
// or closed is left first (the load stops at its next command). The loop is ended outright:
// a window that would refuse to close must not keep the program alive.
void EndProgramInOrder() {
  // The first callable answers whether the end may go ahead: it is true only while
  // ProjectLoadingOrClosing is clear. The second does the ending itself, and both read their state
  // when they are called, not when the request is made.
  EndProgramAfterOpenDialogs([] { return !ProjectLoadingOrClosing.load(); },
                             [] {
                               // FormMehrspurEditor may be null, and a window that has already
                               // been through its shutdown must not do that work a second time,
                               // hence the ShutdownDone test.
                               if (FormMehrspurEditor && !FormMehrspurEditor->ShutdownDone())
                                 FormMehrspurEditor->WMQueryEndSession();
                               // This makes app.exec() in main return 0. Main then sets
                               // ProgramClosing and takes windows, engine and units down, so
                               // nothing is freed from inside this callback.
                               QCoreApplication::exit(0);
                             });
}

// SIGINT and SIGTERM end the message loop, so the program closes in its normal order.
void InstallTerminationHandlers() {
  // The callback raises ProgramEndRequested before it calls EndProgramInOrder, so code that looks
  // at the flag while the loop winds down already finds it set.
  InstallTerminationSignalHandlers([] {
    WriteLogLine("Termination requested", true, "Application");
    ProgramEndRequested = true;
    EndProgramInOrder();
  });
}

// Without a display the program runs on the offscreen platform: the show still plays.
void ChooseWindowPlatform() {
  // A platform the user has set wins. Otherwise the presence of DISPLAY decides: with DISPLAY=:0
  // the result is xcb, without it offscreen. Qt reads the variable while QApplication is
  // constructed, so main must call this before that.
  if (std::getenv("QT_QPA_PLATFORM")) return;
  if (std::getenv("DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  else
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The offscreen platform warns about every raise and opacity change it cannot do; those
// warnings say nothing about the program.
QtMessageHandler gDefaultQtMessageHandler = nullptr;
// Only warnings with exactly this beginning are dropped; a debug or critical message with the same
// text still passes. The rest goes to the handler that qInstallMessageHandler returned in main.
// The null test covers a message that arrives before main has stored that handler.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith("This plugin does not support")) return;
  if (gDefaultQtMessageHandler) gDefaultQtMessageHandler(type, context, message);
}

// What the renderer asks of the application. The render thread asks, so the answers are
// kept in atomics and a locked copy of the editor's overlay lines, which the
// user-interface thread updates at each idle step.
class TProgramRendererApplication : public IRendererApplication {
 public:
  // Needs an existing application object, because it connects to qApp. StartProgramBeforeForms
  // calls it once, and only when the engine has a 3D output to serve.
  void Connect() {
    // The lambda captures this and has no receiver object that would end the connection, so the
    // connection has to be kept and cut by hand in the destructor.
    connection_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState s) {
      // The two flags are not opposites: Qt::ApplicationInactive, another program having the
      // focus, gives active false and minimized false. Hidden and suspended give active false and
      // minimized true.
      active_ = s == Qt::ApplicationActive;
      minimized_ = s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended;
    });
  }
  // Without this a later state change would write into a destroyed object. If Connect never ran,
  // the connection is a default one and disconnecting it does nothing.
  ~TProgramRendererApplication() override { QObject::disconnect(connection_); }
  bool ApplicationActive() override { return active_.load(); }
  bool ApplicationMinimized() override { return minimized_.load(); }
  uint8_t DisplayChangeState() override { return displayChangeState_.load(); }
  // This class only keeps the value for DisplayChangeState to return; it draws no conclusion from
  // it.
  void SetDisplayChangeState(uint8_t state) override { displayChangeState_ = state; }
  std::string GetStatusTextForOverlay() override {
    std::lock_guard lock(linesLock_);
    // Returns a copy made under the lock, so the render thread can go on using its text while
    // TakeEditorLines replaces lines_.
    return lines_;
  }
  uint32_t SpeedOverlayUntilTick() override { return speedUntil_.load(); }
  uint32_t VolumeOverlayUntilTick() override { return volumeUntil_.load(); }
  // User-interface thread: the editor's lines as they are now.
  void TakeEditorLines(TFormMehrspurEditor* editor) {
    if (!editor) return;
    std::string text;
    // The text is fetched into a local string before the lock is taken, so the render thread waits
    // at most for a comparison and a move, not for the editor to put its lines together.
    editor->GetStatusTextForOverlay(text);
    {
      std::lock_guard lock(linesLock_);
      if (text != lines_) lines_ = std::move(text);
    }
    // The ticks are separate atomics outside the lock. A reader gets each value whole, but text
    // and ticks are not one common snapshot.
    speedUntil_ = editor->SpeedOverlayUntilTick();
    volumeUntil_ = editor->VolumeOverlayUntilTick();
  }

 private:
  QMetaObject::Connection connection_;
  std::mutex linesLock_;
  // Guarded by linesLock_; read and written only while it is held.
  std::string lines_;
  std::atomic<uint32_t> speedUntil_{0}, volumeUntil_{0};
  // The signal reports changes only, so until the first one the renderer is told that the
  // application is active and not minimized.
  std::atomic<bool> active_{true}, minimized_{false};
  std::atomic<uint8_t> displayChangeState_{0};
};

// The loop players' MOX-NET side: the server sends their clocks, the client its status lines;
// set while the windows exist.
class TProgramLoopPlayersNetwork final : public IKEL_LoopPlayersNetwork {
 public:
  bool IsServerEnabled() override {
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if another thread clears Server in between.
    TMOXLANServer* server = Server.load();
    return server && server->IsServerEnabled();
  }
  void SendLoopPlayerTimecode(int32_t id, uint8_t state, int64_t position, float rate, int64_t activeStart,
                              int64_t otherStart) override {
    // The argument order changes here: the interface passes id, state, position, rate, while the
    // server takes id, position, rate, state. Keep this in mind when either signature changes,
    // since numeric types convert silently. Without a server the timecode is dropped.
    if (TMOXLANServer* server = Server.load())
      server->SendLoopPlayerTimecode(id, position, rate, state, activeStart, otherStart);
  }
  // The engine's view of this machine's client role.
  bool IsClientEnabled() override {
    // Asked of the engine's network object and not of the Client pointer below. The answer turns
    // false as soon as the engine is gone or its MoxNetServer has been set to null, even if the
    // client window still exists.
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    IMoxNetServer* net = engine ? engine->MoxNetServer() : nullptr;
    return net && net->IsConfiguredClient();
  }
  void SendClientStatusInfos(const std::string& text) override {
    if (TForm_MOX_NETClient* client = Client.load()) client->SendClientStatusInfos(text);
  }
  // Both pointers are set at the end of the MOX-NET part of CreateProgramWindows and cleared in
  // ~TProgramWindows before either window is freed. They own nothing.
  std::atomic<TMOXLANServer*> Server{nullptr};
  std::atomic<TForm_MOX_NETClient*> Client{nullptr};
};
// A namespace-scope object, so the video players can hold its address for their whole life; while
// there are no windows its null pointers make it answer false and send nothing.
TProgramLoopPlayersNetwork gLoopPlayersNetwork;

// The show engine with its scheduled events and timecode chase; the output managers
// join it as their subsystems arrive.
struct TProgramEngine {
  // Owner of the engine. GlobalMediaManager is a plain pointer to the same object, and both places
  // that free the engine clear that pointer first.
  std::unique_ptr<TGlobalMediaManager> engine;
  // Built on a reference to the engine, so it is reset before the engine in the destructor and in
  // TProgramPeers::FreeEngine alike.
  std::unique_ptr<TEngineSchedule> schedule;
  std::unique_ptr<TWaveMixerStreamingMediaSide> mediaAudio;
  TLumaGRIDLoadObjectAudioWalk loadObjectAudio;  // outlives the mixer's look-ahead
  // The renderer holds the address of this member. As a plain member it is destroyed after the
  // destructor body, when the engine has already been freed.
  TProgramRendererApplication rendererApplication;
  // The pool of video players, on the 3D output's show clock; the texture upload is the
  // render thread's.
  std::unique_ptr<TGlobal_VideoObjectsManager> videoPlayers;
  // The players hold this by plain pointer, so it has to outlive them. It is made and freed
  // together with them.
  std::unique_ptr<TKEL_VideoTextureUploader> videoUpload;

  // The players go while the renderer still exists, its loop and loader stopped first.
  void FreeVideoPlayers() {
    // TProgramPeers::FreeEngine calls this and the destructor calls it again; the second call ends
    // here.
    if (!videoPlayers) return;
    // Null when the engine is gone or its output manager is of another type. Then there is no
    // render loop to stop, and only the engine's pointer and the objects themselves remain to be
    // cleared.
    if (auto* luma = engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr) {
      luma->SetVideoPlayers(nullptr);
      luma->SuspendObjectLoader(true);
      // The loop is switched off first and then waited for, and only afterwards is VideoObjects
      // cleared. In another order the render thread could still be drawing from players that are
      // about to be freed.
      luma->Renderer().SetRenderLoopActive(false);
      luma->Renderer().WaitForRenderLoopIdle(2000);
      luma->Renderer().VideoObjects = nullptr;
    }
    if (engine) engine->SetVideoObjectsManager(nullptr);
    // Players first, uploader second, because the players still hold the uploader's address.
    videoPlayers.reset();
    videoUpload.reset();
  }

  // Takes the parts down from the outside in: players, schedule, mixer hooks, readers, then the
  // engine. If TProgramPeers::FreeEngine ran before, engine is null here and the steps that need
  // it are skipped, while the global hooks are still cleared.
  ~TProgramEngine() {
    FreeVideoPlayers();
    schedule.reset();
    // The mixer holds a pointer to loadObjectAudio, which is taken back while the mixer still
    // exists.
    if (auto* mixer = engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr)
      mixer->SetLoadObjectWalk(nullptr);
    mediaAudio.reset();
    // The readers go before the engine frees the media objects they may still hold.
    if (auto* readers = GetAudioStreamReaderManager()) readers->Clear();
    // The two hooks are global functions, and the editing hook has captured the 3D output manager
    // of this engine. They are cleared before the engine goes, so a late call cannot reach it.
    SetProjectModifiedQueue({});
    SetRendererEditingHook(nullptr);
    if (engine) {
      // Settings are saved while GlobalMediaManager still points to the engine, so code reached
      // from the save can find it. Clearing the pointer before the reset then makes look-ups such
      // as ProgramLumaGRID give null during the destruction.
      engine->StopAndSaveSettings();
      GlobalMediaManager = nullptr;
      engine.reset();
    }
  }
};

// Builds the engine and joins the subsystems to it before any window exists, because the output
// window is constructed with the 3D output manager made here. Runs in the first instance only.
// Main catches exceptions around this call and then destroys whatever has been built, so the
// function needs no clean-up of its own.
void StartProgramBeforeForms(TProgramEngine& engine) {
  // Without an OpenGL 3.3 core context there is no output: the box tells so and the
  // program ends.
  CheckRendererPlatformOrHalt([] {
    if (AboutMeridon2Dialog) AboutMeridon2Dialog->CloseSplash();
  });
  ProgIDPrefix = "MOX.ORVEL server";
  QCoreApplication::instance()->setObjectName("MOX_Meridon2");
  // The commands' shared pictures prepare through the renderer, which draws them.
  if (GlobalImageDateiManager) GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
  // Stays empty until the end of CreateProgramWindows, which fills it once all the windows exist.
  MainWindowList.clear();
  engine.engine = std::make_unique<TGlobalMediaManager>(false, CreateEngineOutputManagers());
  engine.schedule = std::make_unique<TEngineSchedule>(*engine.engine);
  GlobalMediaManager = engine.engine.get();
  // Media objects: freed through the engine, their audio mixed by the mixer, and stream
  // details learned by a worker mark the project modified on the user-interface thread.
  engine.engine->SetStreamingMediaObjectsManager(GetStreamingMediaObjectsManager());
  // The engine hands out its mixer by interface. With a mixer of another type, mediaAudio stays
  // null and no load-object walk is set, and the destructor makes the same test before it takes
  // the walk back.
  if (auto* mixer = dynamic_cast<TWaveMixer*>(engine.engine->WaveMixer())) {
    engine.mediaAudio = std::make_unique<TWaveMixerStreamingMediaSide>(*mixer);
    mixer->SetLoadObjectWalk(&engine.loadObjectAudio);
  }
  SetProjectModifiedQueue([] {
    // Queued, so the lambda runs later in the thread of the application object, whichever thread
    // asked. By then the engine or the project may be gone, so both are looked up at that moment
    // and not captured.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
      if (TGlobalMediaManager* manager = GlobalMediaManager.load())
        if (IEngineProject* project = manager->ActiveProject()) project->SetModified();
    }, Qt::QueuedConnection);
  });
  if (TControlManager* control = GetControlManager()) control->SetRemoteCommands(RemoteCommandsManager);
  // If the engine has no 3D output of this type, the players and the uploader are never made.
  // FreeVideoPlayers and ChangeLoopPlayersRate therefore test videoPlayers for null.
  if (auto* luma = dynamic_cast<TLumaGRIDManager*>(engine.engine->LumaGRIDManager())) {
    engine.rendererApplication.Connect();
    luma->Renderer().Application = &engine.rendererApplication;
    engine.videoPlayers = std::make_unique<TGlobal_VideoObjectsManager>(luma);
    engine.videoUpload = std::make_unique<TKEL_VideoTextureUploader>();
    // The closures below keep this plain pointer. It stays valid for them because FreeVideoPlayers
    // frees the players and the uploader before either path frees the engine.
    TKEL_D3D_Renderer* renderer = &luma->Renderer();
    // Lock and unlock belong together: each upload that takes the device with the first function
    // has to give it back with the second, or the next one to ask for the device waits without a
    // time limit.
    engine.videoUpload->SetDeviceLock([renderer] { renderer->LockDevice(kRendererInfinite); },
                                      [renderer] { renderer->UnlockDevice(); });
    engine.videoPlayers->SetUploader(engine.videoUpload.get());
    // The renderer times its presents by the video that holds its timing slot.
    engine.videoPlayers->SetVideoTimingSlot([renderer](uint32_t& ticket, float smoothedMs, float periodMs) {
      return renderer->ClaimVideoTimingSlot(ticket, smoothedMs, periodMs);
    });
    // The renderer gets the pool only after the uploader and the timing slot are in place, so a
    // frame drawn right away does not meet half-connected players.
    luma->Renderer().VideoObjects = engine.videoPlayers.get();
    luma->SetVideoPlayers(engine.videoPlayers.get());
    // The engine's idle tick, loop ends and MOX-NET loop syncs reach the loop players.
    engine.videoPlayers->SetLoopPlayersNetwork(&gLoopPlayersNetwork);
    engine.engine->SetVideoObjectsManager(engine.videoPlayers.get());
    // Captures the plain manager pointer, so the hook has to be cleared before the engine is
    // freed, as ~TProgramEngine does.
    SetRendererEditingHook([luma](bool editing) { luma->SetEditing(editing); });
    // Frames handed to an outside process (the headless road run): off unless set.
    if (const char* capture = std::getenv("ORVEL_FRAME_CAPTURE"); capture && *capture) {
      std::unique_ptr<TKEL_FrameCapture> frames = TKEL_FrameCapture::FromSetting(capture);
      // A setting that cannot be read is reported and does not stop the start; the renderer is
      // then handed a null capture.
      if (!frames) std::fprintf(stderr, "ORVEL_FRAME_CAPTURE ignored: want <folder>;<ms>,<ms>... or <folder>;every=<ms>\n");
      luma->Renderer().SetFrameCapture(std::move(frames));
    }
  }
}

// The 3D output of the engine, while both exist.
TLumaGRIDManager* ProgramLumaGRID() {
  // Looked up anew on each call, so the result must not be kept beyond the engine's life. It is
  // null before the engine is made, after FreeEngine or ~TProgramEngine has cleared the global
  // pointer, and with an output manager of another type; the callers test for that.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr;
}

// The application's windows; the program's exit frees them, in reverse order.
void UnhookMoxNetClient();

struct TProgramWindows {
  std::unique_ptr<TFormLumaGRIDOutput> output;
  std::unique_ptr<TLumaGRIDOutputRemoteScreen> outputRemote;
  std::unique_ptr<TFormMehrspurEditor> mainWindow;
  std::unique_ptr<TFormWaveEditor> waveEditor;
  std::unique_ptr<TFormCurveEditor> curveEditor;
  std::unique_ptr<TFormMediaPlayer> mediaPlayer;
  std::unique_ptr<TFormComments> comments;
  std::unique_ptr<TFormInfos> log;
  std::unique_ptr<TFormMOXToolsContainer> toolsContainer;
  std::unique_ptr<TFormHintText> hintText;
  std::unique_ptr<TFormMOXTCPIPClient> tcpipClient;
  std::unique_ptr<TFormMOXTCPIPServer> tcpipServer;
  // Holds plain pointers to the links inside the two TCP/IP windows. RemoteCommandsManager holds
  // its address until the destructor calls SetTCPIP(nullptr).
  TTCPIPWindowsPeer tcpipPeer;
  TRemoteMoxNetPeers moxNetRemotePeers;
  // The server window works on a reference to this host, so the host is made first and freed last.
  // The client pair below follows the same rule.
  std::unique_ptr<TMoxNetServerProgramHost> moxNetServerHost;
  std::unique_ptr<TForm_MOX_NETServer> moxNetServer;
  std::unique_ptr<TMoxNetClientProgramHost> moxNetClientHost;
  std::unique_ptr<TForm_MOX_NETClient> moxNetClient;
  std::unique_ptr<TFormExplorer> explorer;
  // The port and the transport are declared before remoteControl, which is constructed with both
  // of them, so they outlive it.
  TPpdevParallelPort parallelPort;
  TProgramRemoteControlTransport remoteTransport;
  std::unique_ptr<TFormRemoteControl> remoteControl;
  std::unique_ptr<TFormMOX_LAN_Adapter_Manager> lanAdapters;

  // The pattern throughout is to take a window's pointer back from those who hold it and then free
  // the window. The destructor also runs when CreateProgramWindows stopped halfway or was never
  // called, as in a second instance, so each step has to bear null pointers.
  ~TProgramWindows() {
    SetProgramWindow(TProgramWindowRole::LANAdapterManager, nullptr);
    lanAdapters.reset();
    SetProgramWindow(TProgramWindowRole::RemoteControl, nullptr);
    remoteControl.reset();
    // The loop players reach both windows through these pointers, and the engine with its players
    // is still alive here, so they are cleared before the windows go.
    gLoopPlayersNetwork.Client = nullptr;
    gLoopPlayersNetwork.Server = nullptr;
    // The hooks have captured the client window and its host as plain pointers, so they must be
    // gone before the two resets below.
    UnhookMoxNetClient();
    // UnhookMoxNetClient does not know the server window, so the role pointer that
    // HookMoxNetClient gave the server is taken back here, before the client that owns the role is
    // freed.
    if (moxNetServer) moxNetServer->Server().ClientRole = nullptr;
    SetProgramWindow(TProgramWindowRole::MOXNETClient, nullptr);
    moxNetClient.reset();
    moxNetClientHost.reset();
    // The engine and the renderer hold the server without owning it.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetMoxNetServer(nullptr);
    if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->MoxNetServer = nullptr;
    ProgramStoreHooks().SetMoxNetServer(nullptr);
    // The manager lets go of the peers object first; only then is that object emptied, so no
    // remote command finds it half cleared.
    if (RemoteCommandsManager) RemoteCommandsManager->SetLaterPeers(nullptr);
    moxNetRemotePeers.SetServer(nullptr);
    moxNetRemotePeers.SetLANAdapters(nullptr);
    SetProgramWindow(TProgramWindowRole::MOXNETServer, nullptr);
    moxNetServer.reset();
    // This function captured the server host as a plain pointer, so it is removed before the host
    // is freed.
    if (TLumaGRIDManager* luma = ProgramLumaGRID()) luma->SetOpenProjectFile(nullptr);
    moxNetServerHost.reset();
    RemoveRemoteCommandsBindings(RemoteCommandsManager);
    // The peer points into both TCP/IP windows, so the manager must drop it before they are freed.
    if (RemoteCommandsManager) RemoteCommandsManager->SetTCPIP(nullptr);
    SetProgramWindow(TProgramWindowRole::TCPIPServer, nullptr);
    SetProgramWindow(TProgramWindowRole::TCPIPClient, nullptr);
    tcpipServer.reset();
    tcpipClient.reset();
    SetProgramHintWindow(nullptr);
    hintText.reset();
    toolsContainer.reset();
    log.reset();
    SetProgramWindow(TProgramWindowRole::Explorer, nullptr);
    explorer.reset();
    SetProgramWindow(TProgramWindowRole::Comments, nullptr);
    comments.reset();
    // Freed after the MOX-NET hosts, which were constructed with a pointer to the main window.
    mainWindow.reset();
    FreeOutputWindow();
  }
  // Last, as it came first: the renderer stops presenting into it before it goes.
  void FreeOutputWindow() {
    // Nothing was registered if the output window was never made, so there is nothing to undo.
    if (!output) return;
    SetProgramWindow(TProgramWindowRole::OutputWindow, nullptr);
    SetMOXOutputWindow(nullptr);
    if (RemoteCommandsManager) RemoteCommandsManager->SetScreen(nullptr);
    // The remote screen was built on a pointer to the output window, so it goes first, and only
    // after RemoteCommandsManager has let go of it.
    outputRemote.reset();
    if (GlobalSettingsDLG) {
      // Both functions captured the output window, while the settings dialog is not owned here and
      // may live on after it.
      GlobalSettingsDLG->GetMaximizeToDesktop = nullptr;
      GlobalSettingsDLG->SetMaximizeToDesktop = nullptr;
    }
    if (TLumaGRIDManager* luma = ProgramLumaGRID()) {
      // The same order as in FreeVideoPlayers: loop off, wait until it is idle, then detach the
      // window. Freeing the window earlier would leave the render thread presenting into it. After
      // FreeEngine the manager is null and this block is skipped.
      luma->Renderer().SetRenderLoopActive(false);
      luma->Renderer().WaitForRenderLoopIdle(2000);
      luma->SetOutputWindow(nullptr);
    }
    output.reset();
  }
};

// The client of this machine, for the curve look-up (a plain function).
TForm_MOX_NETClient* gMoxNetClient = nullptr;

std::string CurveLookupOnClient(const std::string& fileName) {
  // An empty result means that this look-up has no answer: no client, the client switched off, no
  // search paths, or the file not found.
  if (!gMoxNetClient || !gMoxNetClient->IsClientEnabled() || !SearchPathManager) return {};
  // FindFile gets a modifiable copy, and it is this copy that is returned, not the name the caller
  // passed.
  std::string found = fileName;
  return SearchPathManager->FindFile(found, false, false, false, false) ? found : std::string();
}

bool UnderDownloadRoot(const std::string& file) {
  const std::string root = ClientProjectsPath.string();
  // The file name must be longer than the root and begin with it. With the root /data/dl, 8
  // characters, the name /data/dl/a has 10 and its first 8 are compared, giving true; /data/dl
  // itself gives false. An empty root gives false for each file, where an empty prefix would
  // otherwise match them all.
  return !root.empty() && file.size() > root.size() && SameTextLocked(std::string_view(file).substr(0, root.size()), root);
}

// The rest of the program reaches the client through these hooks.
void HookMoxNetClient(TProgramWindows& windows) {
  // The lambdas below keep this plain pointer, so UnhookMoxNetClient has to run before the client
  // window is freed. The window and its host must exist when this function is called.
  TForm_MOX_NETClient* client = windows.moxNetClient.get();
  gMoxNetClient = client;
  if (windows.moxNetServer) windows.moxNetServer->Server().ClientRole = &client->Role();
  SetNetworkClientCurveLookup(&CurveLookupOnClient);
  if (SearchPathManager) {
    TSearchPathManager* paths = SearchPathManager.get();
    paths->OnDownloadFromServer = [client, paths](std::string& fileName, bool foundLocally, uint32_t timeoutMs) {
      // With the client switched off the local search result is passed on unchanged.
      if (!client->IsClientEnabled()) return foundLocally;
      // A counter and not a flag, so that a download started inside another one does not end the
      // block of the outer one when it finishes.
      ++paths->DownloadBlockCount;
      const bool found = client->DownloadFileFromServer(fileName, timeoutMs, foundLocally, false);
      --paths->DownloadBlockCount;
      return found;
    };
  }
  if (FileNotFoundDLG) FileNotFoundDLG->IsConfiguredClient = [client] { return client->IsClientEnabled(); };
  if (TControlManager* control = GetControlManager()) {
    TMoxNetClientProgramHost* host = windows.moxNetClientHost.get();
    // Worked out at each call, so the answer follows the client being switched on or off and
    // another project being opened. Both conditions are needed: a local project on an enabled
    // client is not a network project.
    control->IsNetworkProject = [client, host] { return client->IsClientEnabled() && UnderDownloadRoot(host->OpenProjectFile()); };
  }
}

void UnhookMoxNetClient() {
  // Makes a second call harmless, and also the call from ~TProgramWindows when the hooks were
  // never set. Anything new that HookMoxNetClient sets must be cleared below this line too.
  if (!gMoxNetClient) return;
  gMoxNetClient = nullptr;
  SetNetworkClientCurveLookup(nullptr);
  if (SearchPathManager) SearchPathManager->OnDownloadFromServer = nullptr;
  if (FileNotFoundDLG) FileNotFoundDLG->IsConfiguredClient = nullptr;
  if (TControlManager* control = GetControlManager()) control->IsNetworkProject = nullptr;
}

// What the main window asks of the subsystems: those the program has, and the engine it owns.
class TProgramPeers : public IMehrspurEditorPeers {
 public:
  // Keeps a reference to the engine holder, not to the engine, so the methods notice when the
  // engine inside has been freed. Main removes this object from the editor's hooks before it
  // destroys the holder.
  explicit TProgramPeers(TProgramEngine& engine) : engine_(engine) {}
  TLumaGRIDManager* Luma() const {
    return engine_.engine ? dynamic_cast<TLumaGRIDManager*>(engine_.engine->LumaGRIDManager()) : nullptr;
  }
  // These plain pointers are null while the windows are being built. Main fills them afterwards
  // and clears them again before it frees the windows. Calls can come during either phase, so the
  // methods test for null and then answer as if the subsystem were absent.
  TForm_MOX_NETServer* MoxNetServer = nullptr;
  TForm_MOX_NETClient* MoxNetClient = nullptr;
  TFormExplorer* Explorer = nullptr;
  TRemoteMoxNetPeers* RemotePeers = nullptr;
  TFormWaveEditor* WaveEditor = nullptr;

  // ---- Wave editor ----
  bool HasWaveEditor() const override { return true; }
  bool HasWaveDeviceInformation() const override { return WaveOutTreiberDialog != nullptr; }
  bool ShowWaveDeviceInformation(int32_t device) override {
    if (!WaveOutTreiberDialog) return false;
    WaveOutTreiberDialog->DeviceNumber = device;
    return WaveOutTreiberDialog->Execute();
  }
  void WaveEditorStopAll() override {
    if (WaveEditor) WaveEditor->StopAll();
  }
  bool OpenWaveFile(const std::string& fileName) override {
    if (!WaveEditor || !GlobalWaveDateiManager) return false;
    std::string name = fileName;
    return GlobalWaveDateiManager->OpenWaveFile(name, 0, 0, true) != nullptr;
  }
  void WaveEditorMoveLocatorByMS(int64_t milliseconds) override {
    if (WaveEditor) WaveEditor->MoveLocatorByMS(milliseconds);
  }
  // ---- Media player: "Sync." starts and stops it with a wave-editor recording ----
  bool MediaPlayerSyncDown() override { return FormMediaPlayer && FormMediaPlayer->SyncDown(); }
  bool MediaPlayerPlaying() override { return FormMediaPlayer && FormMediaPlayer->IsPlaying(); }
  void MediaPlayerPlay() override {
    if (FormMediaPlayer) FormMediaPlayer->Play();
  }
  void MediaPlayerStop() override {
    if (FormMediaPlayer) FormMediaPlayer->Stop();
  }

  // ---- Curve editor: the manager gives every curve it opens a sheet there ----
  bool HasCurveEditor() const override { return true; }
  bool OpenCurve(const std::string& fileName) override {
    // The result tells whether the manager returned a curve; with the editor or the manager
    // missing it is false and nothing is opened.
    return FormCurveEditor && GlobalCurveManager && GlobalCurveManager->OpenCurve(fileName) != nullptr;
  }

  // ---- The LAN adapters ----
  void LANAdaptersTick(uint32_t nowMs) override {
    if (LANAdapterManager) LANAdapterManager->Tick(nowMs);
  }
  // The window, not the LANAdapterManager device manager that LANAdaptersTick drives; each can be
  // null without the other.
  TFormMOX_LAN_Adapter_Manager* LANAdapterWindow = nullptr;
  // The adapter window's "Connected" and "Read", and a chased timecode within 10 s.
  bool IsTimecodeSyncActive(uint32_t nowMs) override { return LANAdapterWindow && LANAdapterWindow->IsTimecodeSyncActive(nowMs); }
  void FreeLANAdapterManager() override {
    // The remote peers hold the same plain pointer, so they lose it before the object is deleted.
    // Clearing the global afterwards lets LANAdaptersTick and FreeEngine pass over it and makes a
    // second call harmless.
    if (RemotePeers) RemotePeers->SetLANAdapters(nullptr);
    delete LANAdapterManager;
    LANAdapterManager = nullptr;
  }

  bool ExecuteZLNKDeviceSettings(TMehrSpurControl* timeline, int32_t device, int32_t page) override {
    return ZLNKDeviceSettingsDLG && ZLNKDeviceSettingsDLG->Execute(timeline, device, page);
  }
  void ChangeLoopPlayersRate(double delta) override {
    if (engine_.videoPlayers) engine_.videoPlayers->ChangeLoopPlayersRate(delta);
  }

  // ---- Explorer ----
  bool ExplorerInitialized() override { return !Explorer || Explorer->Initialized(); }
  void InitializeExplorer() override {
    if (Explorer) Explorer->InitializeExplorer();
  }
  bool IsExplorerFileList(QObject* source) override { return Explorer && Explorer->ListView_Files->IsDragSource(source); }
  std::vector<std::string> ExplorerSelectedFiles() override {
    std::vector<std::string> files;
    if (!Explorer) return files;
    for (int i = 0; i < Explorer->SelectedFileCount(); ++i) {
      std::string path;
      Explorer->GetSelectedFilePath(i, path);
      files.push_back(path);
    }
    return files;
  }
  bool ShowFileInExplorer(const std::string& fileName) override {
    if (!Explorer) return false;
    Explorer->show();
    Explorer->ShowFile(fileName);
    // True says that an explorer was there to take the request, not that the file was found in it.
    return true;
  }
  void SaveExplorerCacheIndex() override {
    if (GlobalThumbnailCache) GlobalThumbnailCache->SaveIndex();
  }

  // ---- MOX-NET ----
  void MoxNetClientSaveSettingsAndDisconnect() override {
    if (MoxNetClient) MoxNetClient->SaveSettingsAndDisconnect();
  }
  void NotifyMultiheadConfigChanged() override {
    if (MoxNetServer) MoxNetServer->Server().NotifyMultiheadConfigChanged();
  }
  void SendCloseProject(const std::string& fileName) override {
    if (MoxNetServer) MoxNetServer->Server().SendCloseProject(fileName);
  }
  void AddFileToSyncList(const std::string& fileName) override {
    if (MoxNetServer) MoxNetServer->Server().AddFileToSyncList(fileName);
  }
  void MoxNetServerSaveSettingsAndStop() override {
    if (MoxNetServer) MoxNetServer->SaveSettingsAndStop();
  }
  bool ExecuteCommandString(const std::string& text, const TCommandOrigin& origin) override {
    return RemoteCommandsManager && RemoteCommandsManager->ExecuteCommandString(text, nullptr, false, false, origin);
  }
  void RemoteCommandsTick() override {
    if (RemoteCommandsManager) RemoteCommandsManager->Tick();
  }
  bool HasPendingIDString() override { return RemoteCommandsManager && !RemoteCommandsManager->GetIDString().empty(); }
  void ClearIDString() override {
    if (RemoteCommandsManager) RemoteCommandsManager->SetIDString("");
  }
  std::string GetIDString() override { return RemoteCommandsManager ? RemoteCommandsManager->GetIDString() : ""; }
  void SetIDString(const std::string& id) override {
    if (RemoteCommandsManager) RemoteCommandsManager->SetIDString(id);
  }
  void SaveStreamingMediaSettings() override {
    if (auto* media = GetStreamingMediaObjectsManager()) media->SaveSettings();
  }
  // ---- The 3D output, while its manager exists ----
  bool LumaGRIDOutputStarted() override {
    TLumaGRIDManager* luma = Luma();
    // Without the 3D output the interface's own default answers here, unlike the queries below,
    // which then answer false. RendererReady does the same for a missing renderer.
    return luma ? luma->OutputStarted() : IMehrspurEditorPeers::LumaGRIDOutputStarted();
  }
  bool ScreenEnabled() override {
    TLumaGRIDManager* luma = Luma();
    return luma && luma->ScreenEnabled();
  }
  bool IsOutputFullScreen() override {
    TLumaGRIDManager* luma = Luma();
    return luma && luma->FullScreen();
  }
  void SuspendObjectLoader(bool suspend) override {
    if (TLumaGRIDManager* luma = Luma()) luma->SuspendObjectLoader(suspend);
  }
  void UnloadAllObjects() override {
    if (TLumaGRIDManager* luma = Luma()) luma->UnloadAllObjects();
  }
  bool IsActualCameraFree() override {
    TLumaGRIDManager* luma = Luma();
    return luma && luma->IsActualCameraFree();
  }
  bool IsPlayStatusDisplayOn() override {
    TLumaGRIDManager* luma = Luma();
    return luma && luma->DisplayPlayStatus();
  }
  // The renderer's answers while one exists.
  bool RendererReady() override {
    TKEL_D3D_Renderer* renderer = GRenderer.load();
    return renderer ? renderer->IsReady() : IMehrspurEditorPeers::RendererReady();
  }
  void RendererIdleAction(uint32_t nowMs) override {
    // Comes before the early return, because the renderer needs fresh overlay lines with and
    // without the 3D output manager.
    engine_.rendererApplication.TakeEditorLines(FormMehrspurEditor);
    // The engine's idle tick runs the 3D output's idle step.
    if (Luma()) return;
    if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->IdleAction(nullptr);
    // Without the 3D output's manager the program runs its idle step here.
    if (GlobalImageDateiManager) GlobalImageDateiManager->ScanForUnusedImages();
    (void)nowMs;
  }
  void HoldRenderingUntil(uint32_t tick) override {
    if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->HoldRenderingUntil(tick);
  }
  // A picture whose cache file a render object could not open is prepared again here.
  void RefreshQueuedBitmap(void* bitmap) override {
    TKEL_D3D_Renderer* renderer = GRenderer.load();
    // The pointer arrives untyped and is cast without a check, so the caller must pass a
    // TKEL_Bitmap. Without a ready renderer the request is dropped.
    if (!bitmap || !renderer || !renderer->IsReady()) return;
    // Only EWriteError is held back here; an exception of another type goes on to the caller.
    try {
      static_cast<TKEL_Bitmap*>(bitmap)->Refresh();
    } catch (const EWriteError& e) {
      // A full disk: logged, and the picture stays unprepared until its next request.
      WriteLogLine(e.what(), true, "MOX Image manager");
    }
  }
  void SaveTextureCacheIndex() override {
    if (GlobalTextureCache) GlobalTextureCache->SaveIndex();
  }
  bool GetFramesPerSecond(double& fps) override {
    TKEL_D3D_Renderer* renderer = GRenderer.load();
    // When the result is false, fps keeps the value the caller gave it.
    if (!renderer) return false;
    fps = renderer->GetFramesPerSecond();
    return true;
  }
  void StartScanForUnusedImages() override {
    if (GlobalImageDateiManager) GlobalImageDateiManager->StartScanForUnusedImages();
  }
  void ScanUsedCodecs() override {
    TGlobalMediaManager* manager = GlobalMediaManager.load();
    TCommandListmanager* store = manager ? manager->ActiveStore() : nullptr;
    // The scan lets the event loop run through its first callback, so the user can ask for a scan
    // while one is under way; IsScanningCodecs turns that second request away. Without an open
    // project there is no store to scan.
    if (!store || IsScanningCodecs()) return;
    ::ScanUsedCodecs(*store, {[] { QCoreApplication::processEvents(); },
                              [] {
                                // Engine and project are looked up again here, because the events
                                // handled during the scan can have changed them since it began.
                                if (TGlobalMediaManager* m = GlobalMediaManager.load())
                                  if (IEngineProject* project = m->ActiveProject()) project->SetModified();
                              },
                              [] {
                                if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->RequestMediaRefresh();
                              }});
  }
  void FreeEngine() override {
    // The server lets go of the renderer first, then come the players, the adapters' pointers and
    // the schedule, and the engine last. The windows still exist at this point, so whatever they
    // hold of the engine has to be released before it is freed.
    if (MoxNetServer) MoxNetServer->LetRendererGo();
    engine_.FreeVideoPlayers();
    // Main gave the adapters the schedule and its Chase member, so both pointers end with the
    // schedule that is reset next.
    if (LANAdapterManager) LANAdapterManager->SetEngine(nullptr, nullptr);
    engine_.schedule.reset();
    if (engine_.engine) {
      GlobalMediaManager = nullptr;
      engine_.engine.reset();
    }
  }

  bool ExportWaveTracks(int64_t areaStart, int64_t areaEnd, int64_t projectLength) override {
    // A new dialog for each export, gone when the method returns, so no entry is carried over in
    // it; the video export uses one shared dialog.
    TTrackbounceToWaveDialog dialog;
    return dialog.Execute(areaStart, areaEnd, projectLength);
  }
  bool ExportProjectAsVideo() override { return TrackbounceToAVIDialog && TrackbounceToAVIDialog->Execute(); }

  // ---- Wave references ----
  bool IsWaveReference(const TCustomCommand* command) override {
    // dynamic_cast turns a null pointer into null, so a null command is simply no wave reference.
    return dynamic_cast<const TWaveReferenceCommand*>(command) != nullptr;
  }
  int64_t GetWaveReferenceFadeOut(TCustomCommand& command) override {
    // For a command of another type the getters of this group answer 0 and the setters do nothing.
    // Since 0 can also be a real fade or position, IsWaveReference is what tells the two cases
    // apart.
    auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command);
    return wave ? wave->GetFadeOut() : 0;
  }
  void SetWaveReferenceFadeOut(TCustomCommand& command, int64_t fadeOut) override {
    if (auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command)) wave->SetFadeOut(fadeOut);
  }
  void SetWaveReferenceFadeIn(TCustomCommand& command, int64_t fadeIn) override {
    if (auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command)) wave->SetFadeIn(fadeIn);
  }
  int64_t GetWaveReferencePlayFrom(TCustomCommand& command) override {
    auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command);
    return wave ? wave->GetPlayFromPosition() : 0;
  }
  void SetWaveReferencePlayFrom(TCustomCommand& command, int64_t samples) override {
    if (auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command)) wave->SetPlayFromPosition(samples);
  }
  int32_t GetWaveReferenceSampleRate(TCustomCommand& command) override {
    auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command);
    return wave ? wave->FileSampleRate() : 0;
  }
  TCustomCommand* NewWaveReferenceLike(TCustomCommand& command) override {
    auto* wave = dynamic_cast<TWaveReferenceCommand*>(&command);
    // Null means that the given command is not a wave reference, so the caller has to test the
    // result.
    return wave ? wave->NewLike() : nullptr;
  }

  // ---- Z-LNK slide transports ----
  bool IsSlideTransportCommand(const TCustomCommand* command) override {
    return dynamic_cast<const TZLNKTransportCommand*>(command) != nullptr;
  }
  void SetTransportRelative(TCustomCommand& command, bool relative) override {
    if (auto* transport = dynamic_cast<TZLNKTransportCommand*>(&command)) transport->SetIsRelative(relative);
  }
  // The leading :: reaches the free function. Without it the name would mean this method, which
  // would then call itself without end.
  void RemoveCurvesOfSelectedCommands(TMehrSpurControl* timeline) override { ::RemoveCurvesOfSelectedCommands(timeline); }

 private:
  TProgramEngine& engine_;
};

// Needs the engine from StartProgramBeforeForms. The order follows the references between the
// windows: output before its remote screen, main window before the MOX-NET hosts, each host before
// its window, server before client. If a constructor throws, ~TProgramWindows undoes what was made
// up to then.
void CreateProgramWindows(TProgramWindows& windows) {
  // In their creation order; the windows not made here arrive with their subsystems.
  windows.output = std::make_unique<TFormLumaGRIDOutput>(ProgramLumaGRID());
  SetProgramWindow(TProgramWindowRole::OutputWindow, windows.output.get());
  SetMOXOutputWindow(windows.output.get());
  windows.outputRemote = std::make_unique<TLumaGRIDOutputRemoteScreen>(ProgramLumaGRID(), windows.output.get());
  if (RemoteCommandsManager) RemoteCommandsManager->SetScreen(windows.outputRemote.get());
  windows.mainWindow = std::make_unique<TFormMehrspurEditor>();
  windows.output->OpenSettingsDialog = [main = windows.mainWindow.get()](const std::string& page,
                                                                         const std::string& subPage) {
    main->OpenGlobalSettingsDialog(page, subPage);
  };
  if (GlobalSettingsDLG) {
    GlobalSettingsDLG->GetMaximizeToDesktop = [output = windows.output.get()] { return output->MaximizeToDesktop(); };
    GlobalSettingsDLG->SetMaximizeToDesktop = [output = windows.output.get()](bool on) {
      output->SetMaximizeToDesktop(on);
    };
  }
  // The output window gets two look-ups by name instead of the main window itself: one for its
  // actions, one for its child widgets. findChild gives null for a name that does not exist.
  windows.output->ConnectMainWindowActions(
      [main = windows.mainWindow.get()](const char* name) { return main->Action(name); },
      [main = windows.mainWindow.get()](const char* name) { return main->findChild<QWidget*>(name); });
  windows.waveEditor = std::make_unique<TFormWaveEditor>(nullptr, GlobalWaveDateiManager.get());
  SetProgramWindow(TProgramWindowRole::WaveEditor, windows.waveEditor.get());
  // A missing wave file is looked for with the wave editor's open dialog.
  ProgramFileNotFoundWindow().SelectFile = [editor = QPointer<TFormWaveEditor>(windows.waveEditor.get())](
                                               const std::string& folder, const std::string& name) {
    // The QPointer turns null by itself when the wave editor is destroyed, so the function can
    // outlive the window and then uses the general dialog. The ending is compared without regard
    // to case: Intro.WAV goes to the editor, clip.mp4 to the dialog below.
    if (editor && QString::fromStdString(name).endsWith(".wav", Qt::CaseInsensitive))
      return editor->SelectMissingFile(folder, name);
    // The dialog starts at the expected place: folder /show and name clip.mp4 give /show/clip.mp4.
    // A cancelled dialog gives an empty string.
    const QString start = QString::fromStdString((std::filesystem::path(folder) / name).string());
    return QFileDialog::getOpenFileName(nullptr, QString(), start).toStdString();
  };
  windows.curveEditor = std::make_unique<TFormCurveEditor>();
  SetProgramWindow(TProgramWindowRole::CurveEditor, windows.curveEditor.get());
  windows.mediaPlayer = std::make_unique<TFormMediaPlayer>();
  SetProgramWindow(TProgramWindowRole::MediaPlayer, windows.mediaPlayer.get());
  // media player,
  windows.comments = std::make_unique<TFormComments>();
  windows.explorer = std::make_unique<TFormExplorer>(GlobalThumbnailCache);
  SetProgramWindow(TProgramWindowRole::Explorer, windows.explorer.get());
  windows.log = std::make_unique<TFormInfos>();
  windows.remoteControl = std::make_unique<TFormRemoteControl>(windows.parallelPort, windows.remoteTransport);
  SetProgramWindow(TProgramWindowRole::RemoteControl, windows.remoteControl.get());
  windows.lanAdapters = std::make_unique<TFormMOX_LAN_Adapter_Manager>();
  SetProgramWindow(TProgramWindowRole::LANAdapterManager, windows.lanAdapters.get());
  windows.moxNetServerHost = std::make_unique<TMoxNetServerProgramHost>(windows.mainWindow.get());
  windows.moxNetServerHost->PresetConfigTexts = PresetLineTexts;
  if (TLumaGRIDManager* luma = ProgramLumaGRID())
    luma->SetOpenProjectFile([host = windows.moxNetServerHost.get()] { return std::filesystem::path(host->OpenProjectFile()); });
  windows.moxNetServer =
      std::make_unique<TForm_MOX_NETServer>(*windows.moxNetServerHost, [] { return GetMasterTickMS(); });
  SetProgramWindow(TProgramWindowRole::MOXNETServer, windows.moxNetServer.get());
  // Host and server window need each other. The host comes first because the window is built on
  // it, so the preset manager, which the window provides, can be filled in only now.
  windows.moxNetServerHost->Presets = windows.moxNetServer->PresetManager();
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetMoxNetServer(&windows.moxNetServer->Server());
  if (TKEL_D3D_Renderer* renderer = GRenderer.load()) renderer->MoxNetServer = &windows.moxNetServer->Server();
  ProgramStoreHooks().SetMoxNetServer(&windows.moxNetServer->Server());
  windows.moxNetRemotePeers.SetServer(&windows.moxNetServer->Server());
  // The peers only borrow this pointer; FreeLANAdapterManager takes it back before it deletes the
  // manager.
  windows.moxNetRemotePeers.SetLANAdapters(LANAdapterManager);
  if (RemoteCommandsManager) RemoteCommandsManager->SetLaterPeers(&windows.moxNetRemotePeers);
  windows.moxNetClientHost = std::make_unique<TMoxNetClientProgramHost>(windows.mainWindow.get());
  windows.moxNetClientHost->OwnServer = &windows.moxNetServer->Server();
  windows.moxNetClient =
      std::make_unique<TForm_MOX_NETClient>(*windows.moxNetClientHost, [] { return GetMasterTickMS(); });
  SetProgramWindow(TProgramWindowRole::MOXNETClient, windows.moxNetClient.get());
  // Stands after both MOX-NET windows because it ties the client's role to the server and captures
  // the client and its host.
  HookMoxNetClient(windows);
  gLoopPlayersNetwork.Server = &windows.moxNetServer->Server();
  gLoopPlayersNetwork.Client = windows.moxNetClient.get();
  windows.toolsContainer = std::make_unique<TFormMOXToolsContainer>();
  windows.hintText = std::make_unique<TFormHintText>();
  windows.tcpipClient = std::make_unique<TFormMOXTCPIPClient>(RemoteCommandsManager);
  windows.tcpipServer = std::make_unique<TFormMOXTCPIPServer>(RemoteCommandsManager);
  // Both links are filled in before the peer is handed to RemoteCommandsManager, so the manager
  // never sees it without them.
  windows.tcpipPeer.Client = &windows.tcpipClient->Link();
  windows.tcpipPeer.Server = &windows.tcpipServer->Link();
  if (RemoteCommandsManager) RemoteCommandsManager->SetTCPIP(&windows.tcpipPeer);
  SetProgramWindow(TProgramWindowRole::TCPIPClient, windows.tcpipClient.get());
  SetProgramWindow(TProgramWindowRole::TCPIPServer, windows.tcpipServer.get());
  SetProgramWindow(TProgramWindowRole::Comments, windows.comments.get());
  SetProgramWindow(TProgramWindowRole::Infos, windows.log.get());
  SetProgramWindow(TProgramWindowRole::ToolsContainer, windows.toolsContainer.get());
  SetProgramHintWindow(windows.hintText.get());
  InstallRemoteCommandsBindings(RemoteCommandsManager);

  // The window list in its order: output window, log, main window, commander, explorer,
  // remote control, media player, tools container, ...
  MainWindowList = {windows.output.get(),
                    windows.log.get(),            windows.mainWindow.get(),  windows.waveEditor.get(),
                    windows.curveEditor.get(),    windows.comments.get(),
                    windows.toolsContainer.get(), windows.tcpipClient.get(), windows.tcpipServer.get(),
                    windows.moxNetServer.get(),   windows.moxNetClient.get(),  windows.explorer.get(),
                    windows.remoteControl.get(),  windows.lanAdapters.get(),   windows.mediaPlayer.get()};
}

void ArrangeMainWindows(TFormMehrspurEditor& mainWindow, TFormLumaGRIDOutput& output) {
  // The comparison must be strictly below 0, since std::sort needs a strict order; with <= two
  // windows of equal tag would break it. std::sort is not stable, so windows with equal tags may
  // come out in either order.
  std::sort(MainWindowList.begin(), MainWindowList.end(),
                   [](auto* a, auto* b) { return CompareMainWindowsByTag(a, b) < 0; });
  const int32_t managerVersion = ReadGlobalInteger("Global Settings", "Windowmanager-Version", 0);
  const int32_t oldVersion = ReadGlobalInteger("Global Settings", "Version", 0);
  // A stored arrangement is used if either number reaches the current one. Were
  // WindowManagerVersion 3, then a stored 3 restores, 0 with an old version of 5 restores too, and
  // two zeros, as when neither setting exists, lead to the standard layout.
  if (managerVersion >= WindowManagerVersion || (oldVersion != 0 && oldVersion >= WindowManagerVersion)) {
    // Set before the call, so that whatever the restoring sets off already reads the new state.
    // The other branch likewise changes the state before each of its two steps.
    WindowArrangementState = 2;
    mainWindow.RestoreWindowArrangement(-1);
    // An arrangement that holds no main window (its file gone) must not leave the program
    // without one.
    if (!mainWindow.isVisible() && !mainWindow.ScreenOnlyMode()) mainWindow.WindowManager_ArrangeWindows_Standard(nullptr);
  } else {
    WindowArrangementState = 0;
    mainWindow.WindowManager_ArrangeWindows_Standard(nullptr);
    WindowArrangementState = 1;
    // Stores the standard layout at once, so the next start has an arrangement to restore.
    mainWindow.SaveWindowArrangement(-1);
  }
  // Written after both branches, so the next start takes the restoring branch until
  // WindowManagerVersion is raised above the stored number.
  WriteGlobalInteger("Global Settings", "Windowmanager-Version", WindowManagerVersion);
  WriteGlobalInteger("Global Settings", "Software-Version", SoftwareVersion);
  // The output window goes to the 3D output (and to the sound manager once it takes one).
  if (TLumaGRIDManager* luma = ProgramLumaGRID()) luma->SetOutputWindow(&output);
  mainWindow.ApplicationEventsHint("");
  mainWindow.BuildWindowsMenu();
  // Cleared as the last step, when the windows are arranged and the output is attached. Main sets
  // it again as soon as the message loop returns.
  ProgramClosing = false;
}

}  // namespace

// The application object is declared before windows and engine and so outlives them, as Qt
// requires for widgets. The first instance builds engine and windows, runs the loop and takes both
// down; a second one only passes its files on. Both end through the same teardown.
int main(int argc, char** argv) {
  ChooseWindowPlatform();
  // Installed before QApplication is constructed, so messages from the start of the platform pass
  // through the filter too.
  gDefaultQtMessageHandler = qInstallMessageHandler(FilterQtMessages);
  QApplication app(argc, argv);
  InstallKeyStateTracker();
  // Copied after QApplication was constructed, which removes the options Qt knows from argc and
  // argv. The arguments -platform offscreen show.abc leave only show.abc here. The program name is
  // skipped.
  std::vector<std::string> args(argv + 1, argv + argc);

  int exitCode = 0;
  // This hook and the next two calls stand before InitProgramUnits, so the units find them in
  // place while they start.
  SetStartupProgressHook([](const std::string& text) { WriteLogLine(text, false, ""); });
  SetCreateSplashScreenHook(&CreateSplashScreen);
  SetUserDialogs(&MOXUserDialogs());
  // Both holders start empty and are filled only in the first instance, so their destructors have
  // little to do in a second one.
  auto windows = std::make_unique<TProgramWindows>();
  auto engine = std::make_unique<TProgramEngine>();
  // The windows reach the subsystems through these until the last window is gone.
  TProgramPeers peers(*engine);
  // Set before the units start and before the main window exists. Until the pointers in peers are
  // filled, its methods treat the windows as absent.
  SetMehrspurEditorPeers(&peers);
  // Before the first project exists: every command store takes the program's hooks.
  InstallProgramStoreHooks();
  try {
    InitProgramUnits();
    const bool first = StartupManager_InitUnit("Application");
    // Two levels of try: a failure while building or running is caught by the inner one, so the
    // teardown after it still takes place. The outer one catches failures in the start of the
    // units and in the teardown itself.
    try {
      if (first) {
        StartProgramBeforeForms(*engine);
        // Chase is a member of the schedule, so both pointers share its life.
        // TProgramPeers::FreeEngine takes them back before the schedule is freed.
        if (LANAdapterManager && engine->schedule)
          LANAdapterManager->SetEngine(engine->schedule.get(), &engine->schedule->Chase);
        CreateProgramWindows(*windows);
        peers.RemotePeers = &windows->moxNetRemotePeers;
        peers.LANAdapterWindow = windows->lanAdapters.get();
        peers.MoxNetServer = windows->moxNetServer.get();
        peers.MoxNetClient = windows->moxNetClient.get();
        peers.Explorer = windows->explorer.get();
        peers.WaveEditor = windows->waveEditor.get();
        ArrangeMainWindows(*windows->mainWindow, *windows->output);
        PassCommandLineFilesToOpen(false, args);
        // Stands directly before the loop, because the orderly end that the handlers ask for
        // depends on a running loop.
        InstallTerminationHandlers();
        WriteLogLine(ProgramName + " started, settings in " + ConfigurationPath.string(), true,
                     "Application");
        exitCode = app.exec();
        // Set before the first window is freed, so code reached from the destructors can tell
        // closing from running.
        ProgramClosing = true;
      } else {
        PassCommandLineFilesToOpen(true, args);
      }
    } catch (const EProgramHalt& e) {
      // A halt brings its own exit code and is no error to report, so it is caught ahead of the
      // general handler, which logs and returns 1.
      exitCode = e.ExitCode();
    } catch (const std::exception& e) {
      WriteLogLine(std::string("Program error: ") + e.what(), true, "Application");
      exitCode = 1;
    }
    // The windows can still ask the peers object while they are being destroyed, so it stays
    // installed but loses its pointers first. Questions about windows then get the answer for an
    // absent one.
    peers.MoxNetServer = nullptr;
    peers.MoxNetClient = nullptr;
    peers.Explorer = nullptr;
    peers.LANAdapterWindow = nullptr;
    peers.RemotePeers = nullptr;
    peers.WaveEditor = nullptr;
    // Windows before engine: ~TProgramWindows still has to reach the engine and the renderer to
    // take its pointers back from them.
    windows.reset();
    SetMehrspurEditorPeers(nullptr);
    // The peers object refers to this holder, so it is taken out of the editor's hooks one line
    // earlier.
    engine.reset();
    StartupManager_FinalizeUnit("Application");
  } catch (const EProgramHalt& e) {
    exitCode = e.ExitCode();
  } catch (const std::exception& e) {
    WriteLogLine(std::string("Start-up failed: ") + e.what(), true, "Application");
    exitCode = 1;
  }
  // Needed when an exception skipped the teardown above. After a normal end windows is already
  // null and the hook already cleared, so both lines change nothing.
  windows.reset();
  SetMehrspurEditorPeers(nullptr);
  // Reached after a normal run, a hand-over to the running instance and a caught failure alike,
  // and after the windows are gone, since their destructors still use the units' objects.
  FinalizeProgramUnits();
  return exitCode;
}
