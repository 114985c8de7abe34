#include "control/remote/RemoteCommandsMoxNetPeers.h"

#include "network/moxnet/MOX_LAN_Server.h"

void TRemoteMoxNetPeers::AddFileToSyncList(const std::string& fileName) {
  if (server_)
    server_->AddFileToSyncList(fileName);
  else
    TRemoteLaterPeersStandIn::AddFileToSyncList(fileName);
}

void TRemoteMoxNetPeers::SendSystemPowerOff() {
  if (server_)
    server_->SendSystemPowerOff();
  else
    TRemoteLaterPeersStandIn::SendSystemPowerOff();
}
