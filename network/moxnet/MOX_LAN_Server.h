#pragma once
// The MOX-NET server: listens on the control port and the next one (transfer), files each
// connection under a client entry, identifies the client, and serves it on the client tick:
// requests, the complete status, files over the transfer connection, pushed warp and mask
// files, and the broadcasts through which the engine reaches every client.
//
// All work runs on the user-interface thread, driven by ServerTick from the window's
// periodic update and by socket events. Times are master ticks (ms) from the tick source.
//
// Which files a client gets: only the open project's file and undo snapshots, the files the
// project's commands use, and files in the preset folders, judged on the canonical path;
// and only as far as the entry's rights go (MediaSync, or SameProjectAsServer with
// MOXNetEditing for project and undo files; warp and mask files for every enabled entry).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/SimpleTCP.h"
#include "network/moxnet/MOX_LAN_ServerClients.h"
#include "project/OutputManagerInterfaces.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"

// What the server asks of the rest of the program; app implements it.
class IMoxNetServerHost {
 public:
  virtual ~IMoxNetServerHost() = default;
  virtual bool EngineStarted() { return true; }
  virtual bool ProgramClosing() { return false; }
  virtual uint8_t TransportState() = 0;  // 1 stop, 2 pause, 3 play
  virtual int64_t ShowPosition() = 0;
  virtual double PlaybackRate() = 0;
  virtual std::string TimeToText(int64_t position) { return std::to_string(position); }
  // The open project's file ("" none), its last save time (file time) and undo folder.
  virtual std::string OpenProjectFile() = 0;
  virtual uint64_t ProjectLastSaveTime() { return 0; }
  virtual std::string UndoFolder() { return ""; }
  // The files the open project's commands use.
  virtual void AddUsedFiles(std::vector<std::string>& /*files*/) {}
  virtual std::vector<std::string> PresetFolders() { return {}; }
  // The search paths' answer for a name ("" not found).
  virtual std::string FindFile(const std::string& name) = 0;
  // Two project counters, the undo step count and its two indexes.
  virtual bool NETEditBaseLevel(int32_t (&values)[5]) {
    (void)values;
    return false;
  }
  virtual int32_t BlackScreenFadeMs() { return 1000; }
  virtual bool IsFreezeScreenShown() { return false; }
  virtual int32_t FreezeTimeOutMs() { return 0; }
  // The head configuration text for an entry ("" while the server has no preset).
  virtual std::string HeadConfigPayload(const TMOXLANServerClientsListItem& /*entry*/) { return ""; }
  // The server preset's heads, and the files one of them uses: with warp its warp file and
  // soft-edge warps (slots 1 to 4), else its enabled soft-edge masks.
  virtual int32_t PresetHeadCount() { return 0; }
  virtual std::vector<std::string> HeadFiles(int32_t /*presetHead*/, bool /*warp*/) { return {}; }
};

class TMOXLANServer : public IMoxNetServer, public IRendererMoxNetServer {
 public:
  static constexpr const char* SettingsSection = "MOX_LAN_SERVER_Settings";
  static constexpr uint32_t RefreshPeriodMS = 2000;
  static constexpr uint32_t ClientTickPeriodMS = 500;
  static constexpr uint32_t IdentificationRetryMS = 3000;
  static constexpr uint32_t IdentificationDropMS = 60000;
  static constexpr uint32_t AuthentificationAnswerMS = 10000;
  static constexpr int64_t UploadChunkBytes = 7475200;
  static constexpr int64_t SendSliceBytes = 64 * 1024;
  // What one idle pass hands to a transfer connection at most.
  static constexpr int64_t PassBytes = 1024 * 1024;
  static constexpr size_t MaxReceiveText = 1024 * 1024;

  TMOXLANServer(IMoxNetServerHost& host, TSocketTickSource tick);
  ~TMOXLANServer() override;
  TMOXLANServer(const TMOXLANServer&) = delete;
  TMOXLANServer& operator=(const TMOXLANServer&) = delete;

  // Periodic work (the window's idle update).
  void ServerTick(uint32_t nowMs);
  void RefreshClients();
  void LoadSettings();
  void SaveSettingsAndStop();
  void StopListening();

  // Settings and controls.
  bool IsServerEnabled() const { return enabled_; }
  void SetServerEnabled(bool on);
  bool IsLiveEditingEnabled() const { return liveEditing_; }
  void SetLiveEditingEnabled(bool on) { liveEditing_ = on; }
  const std::string& PortText() const { return portText_; }
  // False for a text that is not a port number.
  bool SetPortText(const std::string& text);
  uint16_t ControlPort() const { return controlPort_; }
  bool MultiheadPreviewMode = false;
  bool MultiheadPreviewALLHeads = false;
  bool SimulateMultiheadInWindowedMode = false;
  bool LocalScreenPreviewMode = false;
  const std::string& HostField() const { return hostField_; }
  // Tests stand in for this machine's name.
  void SetHostFieldForTests(const std::string& host) { hostField_ = host; }
  bool IsLocalScreenPreviewMode() const override { return enabled_ && LocalScreenPreviewMode; }
  bool SettingsLoaded() const { return settingsLoaded_; }
  bool Stopped() const { return stopped_; }

  TMOXLANServerClientsList* List() const { return list_.get(); }
  TMOXLANServerClientsListItem* LocalScreenEntry() const { return local_.get(); }
  TSimpleTCPServer& ControlServer() { return control_; }
  TSimpleTCPServer& TransferServer() { return transfer_; }
  int32_t ServedCount() const { return servedCount_; }
  const std::string& StatusLine() const { return status_; }
  std::string ConnectedCaption() const;
  void AddClient();       // "Add"
  void DeleteSelected();  // "Delete"

  // Per entry (also used by the panels' buttons).
  void ClientTick(TMOXLANServerClientsListItem& entry, uint32_t nowMs);
  void ParseClientMessages(TMOXLANServerClientsListItem& entry, const std::string& text);
  bool PushFile(TMOXLANServerClientsListItem& entry, const std::string& fileName);
  bool UploadStep(TMOXLANServerClientsListItem& entry, const std::string& fileName);
  // The rest of the client tick's upload share, a few slices per idle pass.
  void SendUploadSlices(TMOXLANServerClientsListItem& entry);

  // Broadcasts, queues and pushes.
  void SendStatus(uint8_t state) override;
  void SendPlayPosition(int64_t position) override;
  void SendPlaybackRate(float rate) override;
  void SendLoopPlayerTimecode(int32_t player, int64_t time1, double rate, uint8_t flag, int64_t time2,
                              int64_t time3);
  void SendBlackScreenMode(bool on, int32_t fadeMs) override;
  void SendFreezeScreenBegin(int32_t timeOutMs, int32_t fadeMs) override;
  void SendFreezeScreenEnd(int32_t fadeMs) override;
  void SendCloseProject(const std::string& projectFile);
  void SendSystemPowerOff();
  void SendNETEditExecute(int32_t a, int32_t b) override;
  void AddFileToSyncList(const std::string& fileName);
  void ForceFilesUpdateAll();
  void ReloadObjectsAll();
  void PushWarpFileToClients(const std::string& fileName);
  void PushSoftedgeMaskFileToClients(const std::string& fileName);
  bool IsAnyClientScreenBusy() const override;
  void NotifyMultiheadConfigChanged() override;
  // This machine's client role is the client window's.
  bool IsConfiguredClient() override { return ClientRole ? ClientRole->IsConfiguredClient() : false; }
  bool IsAcceptedClient() override { return ClientRole ? ClientRole->IsAcceptedClient() : false; }
  IMoxNetServer* ClientRole = nullptr;

  // The identification text a client sends: its marker and, with a secret, its digest.
  static std::string BuildIdentification(const std::string& sharedSecret);
  static std::string SecretDigest(const std::string& sharedSecret);

  std::function<void()> OnPanelsChanged;  // the window re-lays out its panels

 private:
  struct TFileCheck {
    bool Allowed = false;
    std::string Path;  // the file to serve
  };
  void LoadEntry(TMOXLANServerClientsListItem& entry, const std::string& section);
  void SaveEntry(const TMOXLANServerClientsListItem& entry, const std::string& section);
  TMOXLANServerClientsListItem* AddOrFind(TSimpleTCPClient& connection, uint32_t generation);
  void RequestIdentification(TMOXLANServerClientsListItem& entry);
  TMOXLANServerClientsListItem* FindEntryForConnection(TSimpleTCPClient* connection, bool isTransfer);
  void ConnectionReleased(TSimpleTCPClient& connection);
  void MergeNames();
  void DropConnections(TMOXLANServerClientsListItem& entry);
  void HandleMessage(TMOXLANServerClientsListItem& entry, const std::string& name, const std::string& payload,
                     bool& projectReply);
  void SendProjectReply(TMOXLANServerClientsListItem& entry);
  bool MayHaveFile(const TMOXLANServerClientsListItem& entry, const std::string& name) const;
  TFileCheck CheckFile(const TMOXLANServerClientsListItem& entry, const std::string& name);
  bool IsServable(const std::string& path);
  std::string CompleteStatusText(const TMOXLANServerClientsListItem& entry);
  bool Send(TMOXLANServerClientsListItem& entry, const std::string& text);
  template <typename F>
  void ForEachReceiver(F&& f);
  void PushToUsers(const std::string& fileName, bool warp);
  void SetEntryStatus(TMOXLANServerClientsListItem& entry, const std::string& text);
  std::string TimeStamp() const;
  uint32_t Now() const { return tick_(); }
  void ApplyListen();

  IMoxNetServerHost& host_;
  TSocketTickSource tick_;
  TSimpleTCPServer control_;
  TSimpleTCPServer transfer_;
  std::unique_ptr<TMOXLANServerClientsList> list_;
  std::unique_ptr<TMOXLANServerClientsListItem> local_;

  bool enabled_ = false;
  bool liveEditing_ = true;
  std::string portText_ = "47001";
  uint16_t controlPort_ = 47001;
  std::string hostField_;
  std::string sharedSecret_;
  std::string status_ = "OK";

  uint32_t refreshDeadline_ = 0;
  uint32_t listenRetry_ = 0;
  uint32_t transferRetry_ = 0;
  uint32_t clientTickDeadline_ = 0;
  uint32_t generation_ = 0;
  int32_t servedCount_ = 0;
  bool settingsLoaded_ = false;
  bool stopped_ = false;
  bool inTick_ = false;
  bool uploadBusy_ = false;
  bool headConfigChanged_ = false;
  bool multiheadChangePending_ = false;
  bool inControlHandler_ = false;
  std::vector<char> uploadBuffer_;
};
