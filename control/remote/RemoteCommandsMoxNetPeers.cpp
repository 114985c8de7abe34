#include "control/remote/RemoteCommandsMoxNetPeers.h"

#include "control/adapters/KEL_LAN_Adapter_Device.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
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

void TRemoteMoxNetPeers::SendLANAdapterText(const std::string& text) {
  if (!adapters_) {
    TRemoteLaterPeersStandIn::SendLANAdapterText(text);
    return;
  }
  if (TKEL_LAN_Adapter_Device* device = adapters_->GetDevice(0); device && device->Active()) device->SendText(text);
}
