#pragma once
// What the main window asks of the windows and managers of the subsystems above it (the
// explorer, the remote commands and LAN adapters, the 3D output and its renderer, streaming
// media, MOX-NET, the wave and curve editors) and of the program that owns the engine.
// The program installs one object that forwards to the subsystems it has; every operation
// has a neutral body, the answer of a ready subsystem with nothing to do, so the main window
// runs unchanged where a subsystem is not installed (its tests). User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "control/remote/RemoteCommandOrigin.h"

class QObject;
class TMehrSpurControl;
class TCustomCommand;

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

  // ---- Exports ----
  // Runs the "WAVE export..." dialog over the area (start = end: the whole project); false
  // without the audio forms or when nothing was exported.
  virtual bool ExportWaveTracks(int64_t /*areaStart*/, int64_t /*areaEnd*/, int64_t /*projectLength*/) { return false; }
  // Opens the "Audio / Video export..." dialog (modeless, once); false without it or when
  // it is already open.
  virtual bool ExportProjectAsVideo() { return false; }

  // ---- Remote commands and LAN adapters ----
  // Runs the dot-commands and opens the file names of a text from that origin; false when
  // there is no remote-commands manager to do it.
  virtual bool ExecuteCommandString(const std::string& /*text*/, const TCommandOrigin& /*origin*/) { return false; }
  virtual void RemoteCommandsTick() {}
  // The pending ID string of the control-command jumps.
  virtual bool HasPendingIDString() { return false; }
  virtual void ClearIDString() {}
  virtual std::string GetIDString() { return {}; }
  virtual void SetIDString(const std::string& /*id*/) {}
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
  // The scan of used codecs over the active project's load-object commands.
  virtual void ScanUsedCodecs() {}
  // Finishes the preparation of a queued picture on the user-interface thread.
  virtual void RefreshQueuedBitmap(void* /*bitmap*/) {}
  virtual void SaveTextureCacheIndex() {}
  virtual void ResetTextureCacheBookkeeping() {}
  // The frame-rate indicator's figure; false without a renderer.
  virtual bool GetFramesPerSecond(double& /*fps*/) { return false; }
  // The actual scene device's camera is free (not following the project): the mouse and the
  // arrow and delete keys steer it.
  virtual bool IsActualCameraFree() { return false; }
  // The output's play-status display ("Display_PlayStatus") is on.
  virtual bool IsPlayStatusDisplayOn() { return false; }

  // ---- Streaming media ----
  virtual void SaveStreamingMediaSettings() {}
  // Adds the delta to the rate of every loop and playlist player.
  virtual void ChangeLoopPlayersRate(double /*delta*/) {}
  // The media player window's "Sync." button is down (a wave editor recording starts and
  // stops its player with it); up while there is no media player.
  virtual bool MediaPlayerSyncDown() { return false; }
  virtual bool MediaPlayerPlaying() { return false; }
  virtual void MediaPlayerPlay() {}
  virtual void MediaPlayerStop() {}

  // ---- MOX-NET ----
  virtual void NotifyMultiheadConfigChanged() {}
  virtual void SendCloseProject(const std::string& /*fileName*/) {}
  virtual void AddFileToSyncList(const std::string& /*fileName*/) {}
  virtual void MoxNetServerSaveSettingsAndStop() {}
  virtual void MoxNetClientSaveSettingsAndDisconnect() {}

  // ---- Wave editor and curve editor ----
  // The program makes a wave editor window (its activation key is offered).
  virtual bool HasWaveEditor() const { return false; }
  virtual bool HasCurveEditor() const { return false; }
  virtual void WaveEditorStopAll() {}
  // Opens the file in its editor; false when there is none.
  virtual bool OpenWaveFile(const std::string& /*fileName*/) { return false; }
  virtual bool OpenCurve(const std::string& /*fileName*/) { return false; }
  // The wave-device information dialog on that output device; false without it.
  virtual bool HasWaveDeviceInformation() const { return false; }
  virtual bool ShowWaveDeviceInformation(int32_t /*device*/) { return false; }
  // The wave editor's locator moves by that many milliseconds (negative: back).
  virtual void WaveEditorMoveLocatorByMS(int64_t /*milliseconds*/) {}

  // ---- Commands of the wave and Z-LNK tracks (their units answer for their classes) ----
  // The command is a wave reference; its fades (100 ns) and its play-from position (samples).
  virtual bool IsWaveReference(const TCustomCommand* /*command*/) { return false; }
  virtual int64_t GetWaveReferenceFadeOut(TCustomCommand& /*command*/) { return 0; }
  virtual void SetWaveReferenceFadeOut(TCustomCommand& /*command*/, int64_t /*fadeOut*/) {}
  virtual void SetWaveReferenceFadeIn(TCustomCommand& /*command*/, int64_t /*fadeIn*/) {}
  virtual int64_t GetWaveReferencePlayFrom(TCustomCommand& /*command*/) { return 0; }
  virtual void SetWaveReferencePlayFrom(TCustomCommand& /*command*/, int64_t /*samples*/) {}
  // The rate its play-from position counts in (its file's); 0: the mixer's.
  virtual int32_t GetWaveReferenceSampleRate(TCustomCommand& /*command*/) { return 0; }
  // A new wave reference in the command's store at its address, with its wave file and its
  // left and right volumes; nullptr when none could be made.
  virtual TCustomCommand* NewWaveReferenceLike(TCustomCommand& /*command*/) { return nullptr; }
  // The command is a Z-LNK slide-transport command; its steps are relative or absolute.
  virtual bool IsSlideTransportCommand(const TCustomCommand* /*command*/) { return false; }
  virtual void SetTransportRelative(TCustomCommand& /*command*/, bool /*relative*/) {}
  // Takes the curves from the selected Z-LNK fade and flash commands (the flashes' as the
  // curve chooser says).
  virtual void RemoveCurvesOfSelectedCommands(TMehrSpurControl* /*timeline*/) {}

  // ---- Z-LNK devices ----
  // Opens the device settings for the device on that page; false without the dialog or
  // when it was not closed with OK.
  virtual bool ExecuteZLNKDeviceSettings(TMehrSpurControl* /*timeline*/, int32_t /*device*/, int32_t /*page*/) {
    return false;
  }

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
