#pragma once
// The MOX-NET client: keeps the command and the transfer connection to one server, answers
// its handshake, follows its transport, position and rate by rate steps, and receives the
// files it sends into the download root.
//
// The server decides what is written here, so every name received for writing is mapped
// and checked (CheckReceivedTarget) before a byte lands; a file is received into a
// temporary file beside its target and renamed over it only when complete. What the
// server may do to the machine itself (power it off, set its clock) is off unless the
// settings allow it.
//
// All work runs on the user-interface thread: socket events and Tick, called from the
// window's periodic update with the master tick.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "network/SimpleTCP.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

class QObject;
#include "project/OutputManagerInterfaces.h"

// What the client asks of the rest of the program; app implements it, tests fake it.
class IMoxNetClientHost {
 public:
  virtual ~IMoxNetClientHost() = default;
  virtual bool ProgramStarted() { return true; }
  virtual bool ProgramClosing() { return false; }
  virtual bool ProgramBusy() { return false; }
  virtual bool ProjectLoading() { return false; }
  virtual std::string LocalComputerName() { return "CLIENT"; }

  // The engine: 1 stop, 2 pause, 3 play; positions in 100 ns.
  virtual uint8_t TransportState() = 0;
  virtual int64_t ShowPosition() = 0;
  virtual double PlaybackRate() = 0;
  virtual void SetTransportState(uint8_t state) = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual void SetPlaybackRate(double rate) = 0;
  virtual std::string TimeToText(int64_t position) { return std::to_string(position); }
  virtual bool ExternalClockMode() { return false; }
  virtual void SetExternalClockMode(bool /*on*/) {}

  // The open project ("" none), its last-save time as the server sends it, and its undo folder.
  virtual std::string OpenProjectFile() = 0;
  virtual uint64_t ProjectLastSaveTime() { return 0; }
  virtual std::string UndoFolder() { return ""; }
  // A downloaded project is opened; it is marked as of network origin.
  virtual bool OpenDownloadedProject(const std::string& file, bool& netEditRebase) {
    netEditRebase = false;
    (void)file;
    return false;
  }
  // Closes the project of that file when it is open (before it is replaced).
  virtual void CloseProjectIfOpen(const std::string& /*file*/) {}

  // The search paths: true with file set to the local file found.
  virtual bool FindFile(std::string& /*file*/) { return false; }
  // The open project's commands for the file check. BeginCommandWalk takes the command
  // store's access lock (false: no store); CommandUsedFiles adds the files of one command
  // (none for a deleted one); ResetCommandCursor restarts the store's iteration.
  virtual bool BeginCommandWalk() { return false; }
  virtual void EndCommandWalk() {}
  virtual int32_t CommandCount() { return 0; }
  virtual void CommandUsedFiles(int32_t /*index*/, std::vector<std::string>& /*files*/) {}
  virtual void ResetCommandCursor() {}
  // This machine's own MOX-NET server: true while it is enabled, with its host.
  virtual bool OwnServerHost(std::string& /*host*/) { return false; }
  // A loop player of the master: the round trip, its number and the five values in the
  // order the server sent them.
  virtual void ApplyLoopSyncFromMaster(int32_t /*ping*/, int32_t /*player*/, int64_t /*time1*/, float /*rate*/,
                                       uint8_t /*flag*/, int64_t /*time2*/, int64_t /*time3*/) {}

  // The remote commands (".SHUTDOWN_SYSTEM") and this machine's clock.
  virtual void ExecuteCommandString(const std::string& /*text*/) {}
  virtual bool SetSystemClock(std::time_t /*when*/) { return false; }

  // The renderer.
  virtual std::string FullscreenResolutionsMessage() { return ""; }
  virtual void SelectFullscreenMode(int32_t /*index*/) {}
  virtual void SetFullscreenRefreshRate(int32_t /*hz*/) {}
  virtual void SetInfoMode(bool /*on*/) {}
  virtual void SetBlackScreen(bool /*on*/, int32_t /*fadeMs*/) {}
  virtual bool Fullscreen() { return false; }
  virtual void SetFullscreen(bool /*on*/) {}
  virtual bool IsLoadingObjects() { return false; }
  virtual void ReloadWarpFile(const std::string& /*file*/) {}
  virtual void ReloadMaskFile(const std::string& /*file*/) {}
  virtual void SetStretchOutputToScreen(bool /*on*/) {}
  virtual void ActivateFreezeScreen(int32_t /*timeOutMs*/, int32_t /*fadeMs*/, int32_t /*mode*/) {}
  virtual void ReleaseFreezeScreen(int32_t /*fadeMs*/, int32_t /*mode*/) {}
  virtual bool IsFreezeScreenShown() { return false; }
  // The time-out of the renderer's own last freeze screen.
  virtual int32_t FreezeScreenTimeOut() { return 0; }
  virtual void ReloadAllObjects() {}
  // The head configuration text after "^SendHeadConfig=[".
  virtual bool ApplyHeadConfig(const std::string& /*payload*/) { return false; }
  // Changes when another multi-head preset is selected here.
  virtual int32_t PresetNumber() { return 0; }
  // When the output shows the server's heads: back to this machine's own preset (true).
  virtual bool RestoreOwnPreset() { return false; }
  // The 3D output runs full screen and its window is minimised.
  virtual bool FullscreenOutputMinimized() { return false; }
  // The program to the front and the output window restored.
  virtual void RestoreOutputWindow() {}

  // Live editing through the undo manager; false while it is busy or no project is open.
  virtual bool UndoManagerReady() { return !OpenProjectFile().empty(); }
  virtual void GotoUndoStep(int32_t /*step*/, int32_t /*ringIndex*/) {}
  virtual void SetNetEditBase(int32_t /*currentStep*/, int32_t /*currentRing*/, int32_t /*targetRing*/,
                              int32_t /*targetStep*/, int32_t /*highestStep*/) {}
};

struct TMoxNetClientSettings {
  static constexpr const char* Section = "MOX_LAN_CLIENT_Settings";
  bool Enabled = false;
  std::string Host;
  std::string Port = "47001";
  std::string ClientName;
  std::string SharedSecret;
  bool AllowPowerOffFromServer = false;
  bool AllowClockSetFromServer = false;
  void Load();
  void Save() const;
};

// File names as the lists of files to check hold them: sorted and compared without case.
struct TFileNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using TFileNameList = std::set<std::string, TFileNameLess>;

class TMOXLANClient {
 public:
  static constexpr uint32_t ReceiveTimeoutMS = 30000;
  static constexpr uint32_t HandshakeTimeoutMS = 10000;
  static constexpr uint32_t BufferDiscardMS = 5000;
  static constexpr size_t MaxReceiveText = 16 * 1024 * 1024;
  static constexpr int64_t MaxUnannouncedBytes = 10 * 1024 * 1024;
  static constexpr uint32_t TransferIdleMS = 10000;
  static constexpr int32_t ScanCommandsPerTick = 1001;

  TMOXLANClient(IMoxNetClientHost& host, TSocketTickSource tick);
  ~TMOXLANClient();
  TMOXLANClient(const TMOXLANClient&) = delete;
  TMOXLANClient& operator=(const TMOXLANClient&) = delete;

  // Settings: loaded by the fifth tick, or at once.
  void LoadSettings();
  // Takes settings as they are, without the settings file (LoadSettings reads it first).
  void ApplySettings(const TMoxNetClientSettings& settings);
  void SaveSettingsAndDisconnect();
  TMoxNetClientSettings& Settings() { return settings_; }
  void SetEnabled(bool on);
  void SetHost(const std::string& host);
  bool SetPortText(const std::string& text);
  uint16_t CommandPort() const { return port_; }
  std::string DownloadRoot() const;
  static std::string DefaultDownloadRoot();

  void Tick(uint32_t nowMs);
  void DispatchServerMessages(const std::string& data);
  void TransferDataReceived(const std::string& data);

  bool IsClientEnabled() const { return settings_.Enabled; }
  bool IsConnectedAndAccepted() const;
  bool IsConnectedOn() const;
  bool IsConnectedStable() const;
  bool SendClientStatusInfos(const std::string& text);
  // The server's answer carried the build marker: NET editing may run.
  bool ServerHasBuildMarker() const { return serverMarker_; }
  bool ShutDown() const { return shutDown_; }

  // The blocking download; on true fileName holds the local path. Only the user-interface
  // thread waits: another thread gets the local answer at once and the name is checked later.
  bool DownloadFileFromServer(std::string& fileName, uint32_t timeoutMs, bool foundLocally, bool forceDownload);
  // The wait of the blocking download: sleeps up to ms, processes events, runs the tick.
  std::function<void(uint32_t ms)> Wait;
  // Escape held and the user confirmed "Abort download ?".
  std::function<bool()> AbortRequested;

  bool ProcessCompleteStatus(std::string statusText, uint32_t requestTime);
  void SyncPlayPosition(uint8_t state, uint32_t requestTime, double rate, int64_t position);

  // Shown by the window.
  std::string StatusLabel, DownloadStatusLabel, DownloadInformation, ServerToLocalTimeDiff, ClientSyncState;
  std::string NetEditInfo;  // why NET editing does not run, when it does not
  std::string ConnectedCaption() const;
  int32_t Ping() const { return ping_; }
  int32_t Accuracy() const { return accuracy_; }
  int32_t Progress() const { return progress_; }
  const std::string& LastDownloadedFile() const { return lastDownloadedFile_; }
  bool SameProject() const { return sameProject_; }
  const std::string& ServerProjectName() const { return serverProjectName_; }
  bool DownloadAnnounced() const { return announced_; }
  bool DownloadOpen() const { return fd_ >= 0; }
  const std::string& DownloadTempFile() const { return tempFile_; }
  const TFileNameList& ForcedList() const { return forced_; }
  TSimpleTCPClient& CommandSocket() { return command_; }
  TSimpleTCPClient& TransferSocket() { return transfer_; }
  // A fault-injection point: called after each chunk is written to the temporary file.
  std::function<void(int64_t written)> OnChunkWritten;

 private:
  struct TBatch;
  void HandleMessage(const std::string& name, const std::string& payload, TBatch& batch);
  void ApplyBatch(TBatch& batch);
  void CommandConnected();
  void CommandDisconnected();
  void TransferConnected();
  void TransferDisconnected();
  void Authentification(const std::string& payload);
  void ResetCommandConnection();
  void CheckConnections(uint32_t now);
  void SendBreak();
  void ReconnectCommand();
  void ReconnectTransfer();
  void NetEditMessage(const std::string& name, const std::string& payload);
  void NetEditTick();
  void SyncWork();
  void ProjectName(const std::string& payload);
  void WalkCommands();
  void LoopSync(const std::string& payload);

  // Downloads.
  void Announce(const std::string& payload);
  bool OpenTemporaryFile();
  void CompleteDownload();
  void FailDownload(const std::string& why, bool sendBreak);
  void CloseStream(bool removeTemp);
  void ClearAnnouncement();
  void ReceiveInlineFile(const std::string& payload);
  void FileInfos(const std::string& payload);
  void Break(bool info);
  void Request(const std::string& name, const std::string& fileName);
  void SendCommand(const std::string& text);
  std::string Stamp() const;
  void Log(const std::string& text) const;
  uint32_t Now() const { return tick_(); }
  static bool Due(uint32_t at, uint32_t now) { return int32_t(now - at) >= 0; }

  IMoxNetClientHost& host_;
  TSocketTickSource tick_;
  TSimpleTCPClient command_;
  TSimpleTCPClient transfer_;
  TMoxNetClientSettings settings_;
  uint16_t port_ = 47001;

  moxnet::TReceiveBuffer receiveText_;
  uint32_t bufferDiscardTime_ = 0;
  uint32_t receiveDeadline_ = 0;
  bool accepted_ = false;
  bool serverMarker_ = false;
  uint32_t connectTime_ = 0;
  uint32_t lastHandshakeTime_ = 0;
  int32_t reconnectState_ = 0;
  uint32_t nextReconnectCheck_ = 0;
  int32_t transferReconnectState_ = 0;
  uint32_t nextTransferReconnectCheck_ = 0;
  bool statusRequestPending_ = false;
  uint32_t nextStatusRequest_ = 0;
  uint32_t statusRequestTime_ = 0;
  int32_t ping_ = -1;
  double serverRate_ = 1.0;
  int32_t accuracy_ = 0;
  uint32_t rateResetTime_ = 0;
  bool forceScreenReady_ = true;
  bool lastScreenReady_ = true;
  bool headConfigPending_ = false;
  std::string lastHeadConfig_;
  int32_t lastPresetIndex_ = 0;
  uint32_t nextOutputRestore_ = 0;
  uint32_t nextUIRefresh_ = 0;
  int32_t startupCountdown_ = 5;
  bool initialized_ = false;
  bool shutDown_ = false;
  int32_t tickDepth_ = 0;
  bool netEditRebase_ = false;
  bool netEditReapply_ = false;
  uint32_t netEditRetryTime_ = 0;
  int32_t targetStep_ = -1, targetRing_ = -1, appliedStep_ = -1, appliedRing_ = -1;
  uint32_t projectNameRequest_ = 0;
  std::string connectedTimeText_;
  bool clockRefusalLogged_ = false;

  // Download state.
  bool announced_ = false;
  int64_t announcedSize_ = 0;
  std::string announcedFile_;  // the checked local target
  std::string lastDownloadedFile_;
  int fd_ = -1;
  int64_t written_ = 0;     // bytes in the temporary file
  int64_t writeAt_ = 0;     // where the next chunk goes (a resume moves it)
  std::string tempFile_;
  std::string held_;        // data that came before its announcement
  bool discardTransfer_ = false;  // a break was sent: data until its confirmation is dropped
  uint32_t discardUntil_ = 0;
  uint32_t transferActivity_ = 0;
  uint32_t reRequestGuard_ = 0;
  uint32_t infoRequestTimeout_ = 0;
  uint32_t lastDataTime_ = 0;
  std::string infoRequest_;
  bool blockingDownload_ = false;
  bool downloadBroken_ = false, infoBreakReceived_ = false, fileBreakReceived_ = false;
  bool completed_ = false;  // the last announced file was moved into place
  int32_t progress_ = 0;
  TFileNameList sync_;
  TFileNameList forced_;
  int32_t scanIndex_ = -1;  // the command walk: -1 idle, INT32_MAX asked for, else the next index
  bool sameProject_ = false;
  std::string serverProjectName_;
  std::thread::id owner_ = std::this_thread::get_id();
  std::unique_ptr<QObject> readContext_;  // the posted message calls end with it
  std::string pendingRead_;
  std::mutex queuedLock_;
  std::vector<std::string> queued_;  // names from other threads, for the sync list
};

// This machine's client role as the engine and the main window ask it.
class TMoxNetClientRole : public IMoxNetServer {
 public:
  explicit TMoxNetClientRole(TMOXLANClient& client) : client_(client) {}
  void SendPlayPosition(int64_t) override {}
  void SendStatus(uint8_t) override {}
  void SendPlaybackRate(float) override {}
  bool IsConfiguredClient() override { return client_.IsClientEnabled(); }
  bool IsAcceptedClient() override { return client_.IsConnectedAndAccepted(); }

 private:
  TMOXLANClient& client_;
};
