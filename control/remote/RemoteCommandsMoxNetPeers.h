#pragma once
// The dot-commands' way to the MOX-NET server (the sync list and the clients' power-off)
// and to the first LAN adapter. User-interface thread only.
#include <string>

#include "control/remote/RemoteCommandsStandIns.h"

class TKEL_LAN_Adapter_Manager;
class TMOXLANServer;

class TRemoteMoxNetPeers : public TRemoteLaterPeersStandIn {
 public:
  // Not owned; nullptr (no server) leaves the stand-in's log lines.
  void SetServer(TMOXLANServer* server) { server_ = server; }
  void AddFileToSyncList(const std::string& fileName) override;
  void SendSystemPowerOff() override;
  // Not owned; nullptr leaves the stand-in's log line.
  void SetLANAdapters(TKEL_LAN_Adapter_Manager* adapters) { adapters_ = adapters; }
  void SendLANAdapterText(const std::string& text) override;

 private:
  TMOXLANServer* server_ = nullptr;
  TKEL_LAN_Adapter_Manager* adapters_ = nullptr;
};
