#pragma once
// What every command store's changed-file scan asks of the program: the renderer's
// frame-exact and loading state, the transport, the shader effects and the MOX-NET
// server. One object for the whole program; every store made after the installation
// takes it.
#include <atomic>
#include <string>
#include <vector>

#include "output/OutputFilePushes.h"
#include "project/CommandList_Manager.h"
#include "renderer/effects/KEL_RendererEffects.h"

class TMOXLANServer;

class TProgramStoreHooks : public ICommandStoreFileWatchHooks, public IKEL_OutputFilePushes {
 public:
  bool IsFrameExactRendering() override;
  bool IsLoadingObjects() override;
  bool IsTransportPlaying() override;
  // The load commands the 3D output's object devices show now.
  void GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& commands) override;
  void ReloadAllEffects() override { effects_.ReloadAllEffects(); }
  void AddFileToSyncList(const std::string& fileName) override;
  // A saved warp or mask goes to the clients whose heads use it.
  void PushWarpFileToClients(const std::filesystem::path& file) override;
  void PushSoftedgeMaskFileToClients(const std::filesystem::path& file) override;

  // The server the program's MOX-NET window holds; null before it exists and after it is gone.
  void SetMoxNetServer(TMOXLANServer* server) { moxNet_.store(server); }

 private:
  TKEL_RendererStoreHooks effects_;
  std::atomic<TMOXLANServer*> moxNet_{nullptr};
};

// The program's one hooks object; it lives until the process ends, so a store that
// outlives the program's windows still holds a valid object.
TProgramStoreHooks& ProgramStoreHooks();
// Makes it the hooks of every command store made from now on, and where saved warps and
// masks are pushed.
void InstallProgramStoreHooks();
