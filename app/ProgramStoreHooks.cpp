#include "app/ProgramStoreHooks.h"

#include "network/moxnet/MOX_LAN_Server.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

bool TProgramStoreHooks::IsFrameExactRendering() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer && renderer->IsFrameExactMode();
}

bool TProgramStoreHooks::IsLoadingObjects() {
  // Asked from the user-interface tick: never wait for the loader.
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  return renderer && renderer->IsLoadingObjects(0);
}

bool TProgramStoreHooks::IsTransportPlaying() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->TransportState() == TransportPlay;
}

void TProgramStoreHooks::AddFileToSyncList(const std::string& fileName) {
  if (TMOXLANServer* server = moxNet_.load()) server->AddFileToSyncList(fileName);
}

TProgramStoreHooks& ProgramStoreHooks() {
  static TProgramStoreHooks hooks;
  return hooks;
}

void InstallProgramStoreHooks() { TCommandListmanager::SetDefaultFileWatchHooks(&ProgramStoreHooks()); }
