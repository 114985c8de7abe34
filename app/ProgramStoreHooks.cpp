/*
 * Answers a command store's questions about the renderer, the transport and the 3D output, and
 * passes changed or saved files on to the MOX-NET server. The queries and pushes load the shared
 * pointer once into a local and test that copy, so it can't turn null between test and call; with
 * no object there, the answer is false or nothing happens. InstallProgramStoreHooks hands the one
 * hooks object out under both its interfaces.
 */
#include "app/ProgramStoreHooks.h"

#include "network/moxnet/MOX_LAN_Server.h"
#include "presentation/LumaGRID_Manager.h"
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
  if (!engine) return false;
  // The output's own status where there is one: it is what the picture shows.
  if (ILumaGRIDManager* luma = engine->LumaGRIDManager()) return luma->GetPlayStatus() == TransportPlay;
  return engine->TransportState() == TransportPlay;
}

void TProgramStoreHooks::GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& commands) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // A missing engine and a 3D output of another class both give null here, and commands then stays
  // as the caller passed it.
  if (auto* luma = engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr)
    luma->GetCurrentLoadObjectCommands(commands);
}

void TProgramStoreHooks::AddFileToSyncList(const std::string& fileName) {
  if (TMOXLANServer* server = moxNet_.load()) server->AddFileToSyncList(fileName);
}

void TProgramStoreHooks::PushWarpFileToClients(const std::filesystem::path& file) {
  if (TMOXLANServer* server = moxNet_.load()) server->PushWarpFileToClients(file.string());
}

void TProgramStoreHooks::PushSoftedgeMaskFileToClients(const std::filesystem::path& file) {
  if (TMOXLANServer* server = moxNet_.load()) server->PushSoftedgeMaskFileToClients(file.string());
}

TProgramStoreHooks& ProgramStoreHooks() {
  static TProgramStoreHooks hooks;
  return hooks;
}

void InstallProgramStoreHooks() {
  TCommandListmanager::SetDefaultFileWatchHooks(&ProgramStoreHooks());
  SetOutputFilePushes(&ProgramStoreHooks());
}
