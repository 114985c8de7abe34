#pragma once
// The MOX-NET server's client entries: the settings of one client machine, its connection
// and handshake state, its upload and its queues; and the list of entries, kept sorted by
// upper-case host. User-interface thread; the list's lock guards ticks against the
// handlers that add or delete entries.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/FileStream64bit.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

class TSimpleTCPClient;
class TMOXLANServer;
class TMOXLANServerClientsList;

class TMOXLANServerCustomClientsListItem {
 public:
  virtual ~TMOXLANServerCustomClientsListItem() = default;
  virtual int32_t GetHeadCount() const { return 0; }
  virtual std::string GetHeadAssignmentText(bool /*shortText*/) const { return ""; }
  virtual int32_t GetHeadAssignment(int32_t /*clientHead*/) const { return -1; }
  virtual void SetHeadCount(int32_t /*count*/) {}
  virtual void SetHeadAssignment(int32_t /*clientHead*/, int32_t /*presetHead*/) {}
};

class TMOXLANServerClientsListItem : public TMOXLANServerCustomClientsListItem {
 public:
  static constexpr int32_t MaxHeads = 100;

  // Settings (stored).
  bool Enabled = true;
  bool Selected = false;
  bool Fullscreen = false;
  bool ShowInfos = false;
  bool BlackScreen = false;
  bool MediaSync = true;
  bool SameProjectAsServer = true;
  bool MOXNetEditing = true;
  bool StretchToExtentsMode = false;
  bool SyncToPCClockMode = true;
  std::string Host;
  std::string Name;
  int32_t Delay = 0;

  // Handshake and requests.
  uint32_t HeadConfigDue = 0;
  uint32_t Generation = 0;
  uint32_t IdentificationRequestTick = 0;
  uint32_t IdentificationRetryTick = 0;
  int32_t Ping = -1;
  bool IdentificationPending = false;
  bool Identified = false;
  bool HasBuildMarker = false;  // the client's identification carried this build's marker
  bool TransferResetPending = false;
  uint32_t NextResolutionRequest = 0;
  int32_t SelectedResolution = -1;
  std::string RefreshRateText;
  bool BlackScreenChanged = false;
  bool FreezePending = false;
  bool ScreenReady = true;
  bool NameRequestPending = false;
  bool NameReceived = false;
  std::string ReportedName;
  moxnet::TReceiveBuffer ReceiveText;
  bool Parsing = false;

  // Upload.
  TSimpleTCPClient* TransferConnection = nullptr;
  std::string RequestedFile;
  std::string UploadSource;
  int64_t UploadSize = 0;
  int64_t UploadPosition = 0;
  std::unique_ptr<TFileStream64bit> UploadStream;
  uint32_t LastUploadActivity = 0;
  bool UploadPaused = false;
  uint32_t NextUploadStep = 0;
  int64_t UploadBudget = 0;  // bytes of this client tick's share not yet sent

  bool ForceFilesUpdate = false;
  bool ReloadObjects = false;
  std::deque<std::string> SyncQueue;
  std::deque<std::string> ForcedUploadQueue;
  std::deque<std::string> PushQueue;
  uint32_t PushWait = 0;

  TMOXLANServerClientsList* List = nullptr;
  TSimpleTCPClient* ControlConnection = nullptr;
  TMOXLANServer* ServerFrame = nullptr;  // the local-screen entry only

  // What the panel shows: the client's status line, and the resolution list it reported.
  std::string StatusText;
  std::vector<std::string> Resolutions;
  int32_t ResolutionIndex = -1;
  std::string ReportedRefreshRate;

  bool IsConnected() const;
  bool IsServed() const { return Identified && IsConnected(); }
  void SetBlackScreen(bool on);  // marks a change for the next tick
  void ClearUpload();  // also ends the tick's share

  int32_t GetHeadCount() const override { return int32_t(heads_.size()); }
  std::string GetHeadAssignmentText(bool shortText) const override;
  int32_t GetHeadAssignment(int32_t clientHead) const override;
  void SetHeadCount(int32_t count) override;
  void SetHeadAssignment(int32_t clientHead, int32_t presetHead) override;

 private:
  std::vector<int32_t> heads_;
};

class TMOXLANServerClientsList {
 public:
  explicit TMOXLANServerClientsList(TMOXLANServer* frame) : frame_(frame) {}
  ~TMOXLANServerClientsList();

  int32_t Count() const { return int32_t(items_.size()); }
  TMOXLANServerClientsListItem* Items(int32_t index) const;
  // A new blank entry (definitions and "Add"); with onlyOneBlank none when a blank one exists.
  TMOXLANServerClientsListItem* AddBlank(bool onlyOneBlank);
  TMOXLANServerClientsListItem* FindByKey(const std::string& upperHost) const;
  // A new entry under a host; the caller fills it.
  TMOXLANServerClientsListItem* AddKeyed(const std::string& upperHost);
  // Only an entry without control connection is deleted.
  bool Delete(int32_t index);
  void Resort();
  int32_t IndexOf(const TMOXLANServerClientsListItem* item) const;
  std::recursive_mutex& Lock() { return lock_; }
  TMOXLANServer* Frame() const { return frame_; }

 private:
  TMOXLANServer* frame_;
  std::vector<std::unique_ptr<TMOXLANServerClientsListItem>> items_;
  std::recursive_mutex lock_;
};
