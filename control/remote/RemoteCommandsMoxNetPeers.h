#pragma once
// The dot-commands' way to the MOX-NET server: the sync list and the clients' power-off.
// The LAN adapters are still to come and keep their stand-in. User-interface thread only.
#include <string>

#include "control/remote/RemoteCommandsStandIns.h"

class TMOXLANServer;

class TRemoteMoxNetPeers : public TRemoteLaterPeersStandIn {
 public:
  // Not owned; nullptr (no server) leaves the stand-in's log lines.
  void SetServer(TMOXLANServer* server) { server_ = server; }
  void AddFileToSyncList(const std::string& fileName) override;
  void SendSystemPowerOff() override;

 private:
  TMOXLANServer* server_ = nullptr;
};
