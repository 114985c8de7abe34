#pragma once
// What the main window asks of the windows and managers that later subsystems bring (the
// explorer, the remote commands and LAN adapters, the 3D output and its renderer, streaming
// media, MOX-NET, the wave and curve editors) and of the program that owns the engine.
// The program installs one object that forwards to the subsystems it has; every operation
// has a neutral body, the answer of a ready subsystem with nothing to do, so the main window
// runs unchanged before a subsystem exists. User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

class QObject;

class IMehrspurEditorPeers {
 public:
  virtual ~IMehrspurEditorPeers() = default;

  // ---- Explorer ----
  // The explorer's one-time lazy set-up has run; until then the idle loop does nothing else.
  virtual bool ExplorerInitialized() { return true; }
  virtual void InitializeExplorer() {}
  virtual void ExplorerBeforeProjectOpen() {}
  virtual void ExplorerAfterProjectOpen() {}
  virtual void ExplorerColorsChanged() {}
  // The drag source is the explorer's file list; its selected files (full names).
  virtual bool IsExplorerFileList(QObject* /*source*/) { return false; }
  virtual std::vector<std::string> ExplorerSelectedFiles() { return {}; }
  // Shows the explorer and navigates it to the file; false without an explorer.
  virtual bool ShowFileInExplorer(const std::string& /*fileName*/) { return false; }
  virtual void SaveExplorerCacheIndex() {}

  // ---- Remote commands and LAN adapters ----
  // Runs the dot-commands and opens the file names of a text; false when there is no
  // remote-commands manager to do it.
  virtual bool ExecuteCommandString(const std::string& /*text*/) { return false; }
  virtual void RemoteCommandsTick() {}
  // The pending ID string of the control-command jumps.
  virtual bool HasPendingIDString() { return false; }
  virtual void ClearIDString() {}
  // A LAN adapter follows an incoming timecode received less than 10 s ago.
  virtual bool IsTimecodeSyncActive(uint32_t /*nowMs*/) { return false; }
  virtual void LANAdaptersTick(uint32_t /*nowMs*/) {}
  virtual void FreeLANAdapterManager() {}
  virtual void FreeRemoteCommandsManager() {}

  // ---- 3D output, renderer and picture cache ----
  virtual bool LumaGRIDOutputStarted() { return true; }
  virtual bool ScreenEnabled() { return false; }
  virtual bool RendererReady() { return true; }
  virtual bool IsOutputFullScreen() { return false; }
  // Rendering waits until at least that master tick.
  virtual void HoldRenderingUntil(uint32_t /*tick*/) {}
  virtual void RendererIdleAction(uint32_t /*nowMs*/) {}
  virtual void SuspendObjectLoader(bool /*suspend*/) {}
  virtual void UnloadAllObjects() {}
  virtual void StartScanForUnusedImages() {}
  // Finishes the preparation of a queued picture on the user-interface thread.
  virtual void RefreshQueuedBitmap(void* /*bitmap*/) {}
  virtual void SaveTextureCacheIndex() {}
  virtual void ResetTextureCacheBookkeeping() {}
  // The frame-rate indicator's figure; false without a renderer.
  virtual bool GetFramesPerSecond(double& /*fps*/) { return false; }

  // ---- Streaming media ----
  virtual void SaveStreamingMediaSettings() {}

  // ---- MOX-NET ----
  virtual void NotifyMultiheadConfigChanged() {}
  virtual void SendCloseProject(const std::string& /*fileName*/) {}
  virtual void AddFileToSyncList(const std::string& /*fileName*/) {}
  virtual void StopListening() {}
  virtual void MoxNetServerSaveSettingsAndStop() {}
  virtual void MoxNetClientSaveSettingsAndDisconnect() {}

  // ---- Wave editor and curve editor ----
  virtual void WaveEditorStopAll() {}
  // Opens the file in its editor; false when there is none.
  virtual bool OpenWaveFile(const std::string& /*fileName*/) { return false; }
  virtual bool OpenCurve(const std::string& /*fileName*/) { return false; }

  // ---- The program ----
  // Frees the engine (the program owns it).
  virtual void FreeEngine() {}
  // Ends the message loop.
  virtual void TerminateApplication();
};

// The installed peers, or the neutral ones.
IMehrspurEditorPeers& MehrspurEditorPeers();
// nullptr restores the neutral ones; returns the previous one (nullptr for the neutral).
IMehrspurEditorPeers* SetMehrspurEditorPeers(IMehrspurEditorPeers* peers);
