#pragma once
// The facade of the 3D output: it owns the renderer, the global device and the 1,800
// address devices, the options of the global INI section, the project's 3D settings, the
// play status and show time, the freeze, and the frame the renderer calls back.
//
// Threads: made, configured and freed on the user-interface thread. The engine thread
// calls SetShowTime and SetPlayStatus; the render thread the frame (LumaGRID_FrameCycle.h).
// The device arrays never change after construction, so their accessors take no lock.
#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_FrameCycle.h"
#include "presentation/LumaGRID_OutputWindow.h"
#include "presentation/LumaGRID_FreezeScreen.h"
#include "presentation/LumaGRID_ManagerOptions.h"
#include "presentation/LumaGRID_PlayStatus.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"
#include "media/KEL_VideoOnTexture_Player.h"
#include "renderer/KEL_D3D_Renderer.h"

class TCustomCommand;

// One entry of the screen-mode, refresh-rate and antialiasing menus, as the window layer
// builds it.
struct TLumaGRIDMenuEntry {
  std::string Name, Caption, Hint;
  bool Checked = false;
  int32_t Tag = 0;
};
struct TLumaGRIDMenu {
  std::string Caption, Hint;
  std::vector<TLumaGRIDMenuEntry> Entries;
};

// What the manager asks of the program beyond the renderer.
struct TLumaGRIDManagerEnvironment {
  TRendererEnvironment Renderer = DefaultRendererEnvironment();
  // The show-wide access the frame takes (null: the program's one).
  std::function<TSyncThreadAccessManager*()> Access;
  // The store the devices read (null: the engine's active one).
  std::function<TCommandListmanager*()> Store;
  // The stored program version of "Global Settings" (null: the global INI's).
  std::function<int32_t()> StoredProgramVersion;
  // The screen saver's inhibition while a windowed show plays (null: the platform's).
  std::function<void(bool inhibit)> InhibitScreenSaver;
  // The open project's file, named in a default screenshot's name (null or empty: none).
  std::function<std::filesystem::path()> OpenProjectFile;
  // Date and time as a screenshot's default name holds them (null: the locale's short date,
  // a blank and its long time, now).
  std::function<std::string()> ScreenshotDateTime;
};

class TLumaGRIDManager : public ILumaGRIDManager,
                         public ILumaGRIDProjectSettings,
                         public ILumaGRIDProjectHooks,
                         public IRendererLumaGRID,
                         public IKEL_VideoPlayerShow {
 public:
  static constexpr int32_t AddressCount = LumaGRIDMaxAddress + 1;
  enum TDeviceKind { dkScene, dkObject, dkMaskCoords, dkModifier, dkLight, dkFog, dkKindCount };

  explicit TLumaGRIDManager(TLumaGRIDManagerEnvironment environment = {});
  ~TLumaGRIDManager() override;
  TLumaGRIDManager(const TLumaGRIDManager&) = delete;
  TLumaGRIDManager& operator=(const TLumaGRIDManager&) = delete;

  // Called first thing in the destructor: whoever holds the freeze lets it go.
  std::function<void()> OnBeforeDestroy;

  // ---- ILumaGRIDManager ----
  void StartOutput() override;
  void SetShowTime(int64_t time) override {
    playStatus_.SetShowTime(time);
    WakeVideoPlayers();
  }
  void SetPlayStatus(uint8_t state) override {
    playStatus_.SetPlayStatus(state);
    WakeVideoPlayers();
  }
  uint8_t GetPlayStatus() override { return uint8_t(playStatus_.GetPlayStatus()); }
  void SetSelectedObjectDevice(int32_t address) override;
  void IdleUpdate(uint32_t nowMs) override;
  void SaveSettings() override;
  void GlobalFreezeScreen() override { freeze_.GlobalFreezeScreen(); }
  bool ScreenEnabled() override { return enabled_.load(); }
  void SetScreenEnabled(bool enabled) override;
  bool IsLoadingObjects(uint32_t nowMs, uint32_t windowMs) override;
  void UpdateUsedObjectDevices() override { cycle_->UpdateUsedObjectDevices(); }
  void ReloadAllObjects() override;
  void ReloadObjectsUsingFile(const std::string& fileName) override;
  void OutputUpdateEnded(int64_t position) override;

  // ---- ILumaGRIDProjectSettings ----
  void GetSettings(TLumaGRIDManagerSettings& settings) override;
  void SetSettings(const TLumaGRIDManagerSettings& settings) override;
  void SaveToProjectFile(TSectionItemDatei& file) override;
  void LoadFromProjectFile(TSectionItemDatei& file) override;
  bool FullScreen() override { return fullscreen_.load(); }
  void RecalculateOutputLayout() override;

  // ---- ILumaGRIDProjectHooks ----
  bool OutputEnabled() override { return enabled_.load(); }
  bool RendererReady() override { return renderer_->IsReady(); }
  void RendererIdleAction() override { renderer_->IdleAction(nullptr); }
  void LockRendering() override { renderer_->LockRendering(); }
  void UnlockRendering() override { renderer_->UnlockRendering(); }
  void SuspendObjectLoader(bool suspend) override { renderer_->SuspendObjectLoader(suspend); }
  void UnloadAllObjects() override;
  void LoadAllShaderEffects() override;
  void ShiftDrawOrders(TCommandListmanager& store) override { ::ShiftDrawOrders(store); }

  // ---- IRendererLumaGRID ----
  int64_t GetShowTime() override { return playStatus_.GetShowTime(); }
  int32_t RenderSleepTimeAlways() override { return options_.RenderSleepTimeAlways; }
  void SetFullscreen(bool on) override;
  void SetFreeCamera(bool on) override { ActualSceneDevice()->SetFreeCamera(on); }

  // ---- IKEL_VideoPlayerShow (GetShowTime and GetPlayStatus above) ----
  double GetVideoOffset(int32_t ownerIndex) override;
  bool IsRendererReady() override { return renderer_->IsReady(); }
  bool IsFrameExactMode() override { return renderer_->IsFrameExactMode(); }
  void RegisterVideoPlayer(bool on) override { renderer_->RegisterVideoPlayer(on); }
  bool InfoOverlayEnabled() override { return renderer_->InfoOverlayEnabled.load(); }
  TTimeSheduleEventList* TimeSchedule() override;
  double AvgRenderTimeMS() override { return renderer_->FAvgRenderTimeMS.load(); }
  double RefreshPeriodMS() override { return renderer_->FRefreshPeriodMS.load(); }
  bool MultibufferByDefault() override { return renderer_->FVideoMultibufferEnabledByDefault.load(); }
  int64_t MultibufferKeepRAMFreeMB() override { return renderer_->FVideoMultibufferKeepRAMFreeMB.load(); }
  int64_t MultibufferTotalLength() override { return renderer_->FVideoMultibufferTotalLength.load(); }
  int64_t MultibufferPositionOffset() override { return renderer_->FVideoMultibufferPositionOffset.load(); }
  int32_t MultibufferFrameBlendingTechnique() override {
    return renderer_->FVideoMultibufferFrameBlendingTechnique.load();
  }
  // The video players woken when the show time or play status changes (null: none).
  void SetVideoPlayers(TGlobal_VideoObjectsManager* players) { videoPlayers_ = players; }

  // ---- Output window and screen control ----
  // The window the output shows in while windowed (nullptr: none); it stays until replaced.
  void SetOutputWindow(ILumaGRIDOutputWindow* window);
  ILumaGRIDOutputWindow* OutputWindow() const { return window_; }
  // The MOX-NET server hears of a full-screen switch before it starts (empty until the
  // server is there).
  std::function<void()> OnBeforeFullscreenChange;
  bool FullscreenSwitching() const { return fullscreenSwitching_; }
  void ReInitialize();
  // Initialises the renderer once (windowed or full screen) to read its adapters and modes,
  // then puts it back as it was.
  void QueryDeviceProperties(bool fullscreen);
  bool AdapterQueryRunning() const { return adapterQuery_; }
  void ToggleBlackScreen();
  // The fade of the next black-screen switch only (-1 .. 60000 ms, -1: the default one).
  void SetNextBlackScreenFadeDuration(int32_t ms) { renderer_->SetBlackScreenFadeDurationOnce(ms); }
  int32_t GetFullscreenBrightness() const { return renderer_->GetFullscreenBrightness(); }
  void SetFullscreenBrightness(int32_t value);
  void ChangeFullscreenBrightness(int32_t delta) { SetFullscreenBrightness(GetFullscreenBrightness() + delta); }
  void ResetFullscreenBrightness() { SetFullscreenBrightness(255); }
  bool GetWindowedMultihead() const { return options_.WindowedMultihead; }
  bool GetUseMultihead() const { return options_.UseMultihead; }
  void SetUseMultihead(bool on);
  void ToggleWindowedMultihead();
  // The effective multi-head preset is a MOX-NET server's preview of a client's heads.
  bool IsServerPreview() const;
  void ReleaseFreezeScreen() { freeze_.ReleaseFreezeScreen(); }
  // Empty name: the default one in the screenshots folder. A name ending in ".jpg" (any
  // case) is written as JPEG, any other as BMP under the name with ".bmp".
  bool TakeScreenshot(const std::filesystem::path& fileName) override;
  std::filesystem::path DefaultScreenshotFileName() const;
  // The program tells which project is open (the environment's hook, set once the windows are there).
  void SetOpenProjectFile(std::function<std::filesystem::path()> openProjectFile) {
    environment_.OpenProjectFile = std::move(openProjectFile);
  }
  void RestoreMinimizedOutput() override;
  // A copy of the current frame for the export (RGBA, top-down); false without a window,
  // with the screen disabled, or while the renderer is not initialised or paused.
  bool CaptureFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);
  // The bounds overlap the output window while the screen is enabled.
  bool IsWindowOverOutput(const QRect& bounds) const;
  // The window settings the output window's menu switches.
  void SetNoBordersIfWindowed(bool on) { options_.NoBordersIfWindowed = on; }
  void SetNoBordersIfMaximized(bool on);
  void SetKeepAspectRatioInWindowMode(bool on) { options_.KeepAspectRatioInWindowMode = on; }
  void SetStretchOutputToScreen(bool on);
  // The freeze fade a release by hand takes (the main window's fade-time field).
  void SetGlobalFreezeScreenFadeDuration(int32_t ms) { options_.GlobalFreezeScreenFadeDurationMS = ms; }
  double GetSoftedgeCorrectionOffsetEdges() { return renderer_->GetSoftedgeCorrectionOffsetEdges(); }
  void SetSoftedgeCorrectionOffsetEdges(double value);
  int32_t GetSoftedgeCorrectionOffsetCenterBrightness() { return renderer_->GetSoftedgeCorrectionOffsetCenterBrightness(); }
  void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value);

  // The menus of full-screen mode, refresh rate and antialiasing. Full screen takes the
  // monitor's current mode: a picked mode or rate is stored (and saved) and switches nothing.
  TLumaGRIDMenu BuildScreenModeMenu() const;
  void SelectScreenMode(int32_t tag);
  TLumaGRIDMenu BuildRefreshRateMenu() const;
  void SelectRefreshRate(int32_t rate) { options_.FullscreenModeRefreshRate = rate; }
  TLumaGRIDMenu BuildAntiAliasingMenu() const;
  void SelectAntiAliasing(int32_t tag);

  // ---- Devices ----
  TLumaGRID_GlobalDevice& GetGlobalDevice() { return *global_; }
  TLumaGRID_SceneDevice* GetSceneDevice(int32_t address) { return Typed<TLumaGRID_SceneDevice>(dkScene, address); }
  TLumaGRID_ObjectDevice* GetObjectDevice(int32_t address);
  TLumaGRID_MaskCoordsDevice* GetMaskCoordsDevice(int32_t address) {
    return Typed<TLumaGRID_MaskCoordsDevice>(dkMaskCoords, address);
  }
  TLumaGRID_ModifierDevice* GetModifierDevice(int32_t address) {
    return Typed<TLumaGRID_ModifierDevice>(dkModifier, address);
  }
  TLumaGRID_LightDevice* GetLightDevice(int32_t address) { return Typed<TLumaGRID_LightDevice>(dkLight, address); }
  TLumaGRID_FogDevice* GetFogDevice(int32_t address) { return Typed<TLumaGRID_FogDevice>(dkFog, address); }
  // Any device of a kind (the track's header reaches all six of an address).
  TLumaGRID_Device* GetDevice(TDeviceKind kind, int32_t address);
  TLumaGRID_SceneDevice* ActualSceneDevice() const { return actualScene_.load(); }
  void SetActualSceneDevice(TLumaGRID_SceneDevice* device);
  // The actual camera (the operations do nothing while the screen is disabled): to the default camera,
  // held there; following the project again; every camera enabled as the object of its
  // address is.
  void ActualCameraToInitialPosition();
  void EnableActualCamera();
  void EnableAllCamerasSynchronized();
  bool IsActualCameraAtInitialPosition() const;
  TLumaGRID_ObjectDevice* SelectedObjectDevice() const { return selected_.load(); }
  void SetSelectedObjectDevice(TLumaGRID_ObjectDevice* device);
  bool IsActualCameraFree() const { return ActualSceneDevice()->FreeCamera.load(); }
  // After an editor changed the modifier command of the address: with the scene held (up to
  // timeoutMs of the master tick) the device's picture is let go and taken again from the
  // command at the next frame, and the object of the address computes its geometry anew.
  // The device keeps its enabled state. False, changing nothing, when the scene was not
  // obtained in time. User-interface thread, outside the store's exclusive access (the
  // frame holding the scene waits for its shared side).
  bool ReloadModifierImage(int32_t address, uint32_t timeoutMs = 10000);
  // The load commands the object devices show now (the store's changed-file scan).
  void GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& commands);

  // ---- Settings of the global settings dialog: each keeps the option (saved at program end)
  // and hands it to the renderer ----
  void SetDirect3DDeviceIndex(int32_t index);
  void SetAutoSelectAdapterInWindowedMode(bool on);
  bool GetVSync() const { return options_.VSync; }
  void SetVSync(bool on);
  void SetChangeFullscreenRefreshRate(bool on);
  void SetFullscreenModeRefreshRate(int32_t hz);
  void SetClipOutputToDevice(bool on);
  void SetTripleBuffering(bool on);
  void SetBigBackbuffer(bool on);
  void SetDisableDriverManagementEx(bool on);
  void SetUseDirect3DEx(bool on);
  void SetFullscreenModeFormat(uint32_t format);
  void SetZBufferFormat(uint32_t format);
  void SetMultisampling(int32_t type, int32_t quality);
  // index in the order of TLumaGRIDOutputOptions::TextureFormats.
  void SetTextureFormat(int32_t index, uint32_t format);
  // The wait for the next frame; the raster event follows it (0 on, -1 off).
  void SetSyncToRasterStatus(bool on);
  void SetSyncToRasterStatusOffset(int32_t ms);
  void SetRenderSleepTimeMaxWFG(int32_t ms);
  void SetRenderSleepTimeAlways(int32_t ms) { options_.RenderSleepTimeAlways = ms; }
  void SetForceSoftwareVertexProcessing(bool on);
  void SetUseTextureCaching(bool on);
  int32_t GetRenderPriority() const { return renderer_->GetRenderPriority(); }
  void SetRenderPriority(int32_t priority);
  int32_t GetObjectLoaderPriority() const { return renderer_->GetObjectLoaderPriority(); }
  void SetObjectLoaderPriority(int32_t priority);
  static int32_t GetProcessorCount();
  void SetHideMouseInFullscreen(bool on);
  void SetShowMultiheadBordersInWindowedMode(bool on);
  void SetDoDrawBackBufferRectUntilTime(bool on) { options_.DoDrawBackBufferRectUntilTime = on; }
  int32_t GetBlendOutDurationDefault() const { return options_.BlendOutDurationDefault; }
  void SetBlendOutDurationDefault(int32_t ms);
  void SetGlobalFreezeScreenEnabled(bool on) { options_.GlobalFreezeScreenEnabled = on; }
  void SetGlobalFreezeScreenEnabledForMouseMove(bool on) { options_.GlobalFreezeScreenEnabledForMouseMove = on; }
  void SetGlobalFreezeScreenMode(int32_t mode) { options_.GlobalFreezeScreenMode = std::clamp(mode, 0, 2); }
  void SetGlobalFreezeScreenTimeOut(int32_t ms) { options_.GlobalFreezeScreenTimeOutMS = ms; }
  void SetRenderFPSLimitEnabled(bool on);
  void SetRenderFPSLimit(int32_t fps);

  // ---- Options and parts ----
  const TLumaGRIDOutputOptions& Options() const { return options_; }
  bool DisplayPlayStatus() const { return playStatus_.DisplayPlayStatus(); }
  void SetDisplayPlayStatus(bool on);
  void SetUseMultithreading(bool on);
  bool OutputStarted() const { return outputStarted_.load(); }
  // The timeline edits in an edit mode (not 0): the output shows the editing aids.
  void SetEditing(bool editing) {
    editing_ = editing;
    renderer_->FEditHighlight = editing;
  }
  bool Editing() const { return editing_.load(); }
  TLumaGRIDFreezeScreen& FreezeScreenOutput() { return freeze_; }
  TKEL_D3D_Renderer& Renderer() { return *renderer_; }
  TLumaGRIDFrameCycle& FrameCycle() { return *cycle_; }
  TLumaGRIDPlayStatus& PlayStatus() { return playStatus_; }

 private:
  class TRendererSide;
  class TFrameSide;
  TLumaGRID_SimpleDevice* Simple(TDeviceKind kind, int32_t address);
  // Each kind's table holds devices of that kind only.
  template <class D>
  D* Typed(TDeviceKind kind, int32_t address) {
    return static_cast<D*>(Simple(kind, address));
  }
  void ApplyOptionsToRenderer();
  void ApplyGlobalSettingsToRenderer();
  void OnObjectSelected(TCustom_Device& device);

  TLumaGRIDManagerEnvironment environment_;
  TLumaGRIDOutputOptions options_;
  std::unique_ptr<TRendererSide> side_;
  std::unique_ptr<TFrameSide> frameSide_;
  std::atomic<TGlobal_VideoObjectsManager*> videoPlayers_{nullptr};
  void WakeVideoPlayers();
  TLumaGRIDPlayStatus playStatus_;
  TLumaGRIDFreezeScreen freeze_;
  std::unique_ptr<TLumaGRIDSyncFrameAccess> access_;
  std::unique_ptr<TLumaGRIDFrameCycle> cycle_;
  std::unique_ptr<TLumaGRID_GlobalDevice> global_;
  TManagerSettingsRecord appliedReserved_;  // the reserved list the renderer's pool was made from
  std::unique_ptr<TKEL_D3D_Renderer> renderer_;
  std::array<std::unique_ptr<TLumaGRID_ObjectDevice>, AddressCount> objects_;
  std::array<std::array<std::unique_ptr<TLumaGRID_SimpleDevice>, AddressCount>, dkKindCount> simple_;
  std::atomic<TLumaGRID_SceneDevice*> actualScene_{nullptr};
  std::atomic<TLumaGRID_ObjectDevice*> selected_{nullptr};
  std::atomic<bool> enabled_{false};
  std::atomic<bool> fullscreen_{false};
  std::atomic<bool> outputStarted_{false};
  std::atomic<bool> editing_{false};
  bool screenSwitching_ = false;
  bool fullscreenSwitching_ = false;
  bool adapterQuery_ = false;
  bool shuttingDown_ = false;
  ILumaGRIDOutputWindow* window_ = nullptr;
};

// A frame (RGBA, top-down) as a screenshot file: JPEG when the name's extension begins with
// ".jpg" (any case), else BMP under the name with ".bmp". False when nothing was written.
bool WriteScreenshotFile(const std::filesystem::path& fileName, const std::vector<uint8_t>& rgba, int32_t width,
                         int32_t height);

// The settings of the global device when the project gives none.
TManagerSettingsRecord LumaGRIDGlobalDeviceDefaultSettings(const TLumaGRIDOutputOptions& options);
