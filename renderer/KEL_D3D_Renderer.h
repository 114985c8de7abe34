#pragma once
// The one renderer of the process: it owns the GL device (through platform/'s device
// interface), the render loop thread, the loader and textures-to-free threads, the
// multi-head, warp and soft-edge managers, and the settings of the output.
//
// Threads: the user-interface thread creates and frees it, runs IdleAction, the device's
// initialisation and reset and every setter. The render loop runs on its own thread and
// reads the settings through atomics. Only IdleAction rebuilds the device; every other
// thread (and every setter) asks for it with ForceReInit.
//
// Locks, in this order: the scene lock (10000 ms in the loop), the 3D manager's locks and
// the show-wide lock (taken by OnPreFrame), the device lock (1000 ms in the loop). Both are
// re-entrant; their time-outs count on the master tick.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/KEL_MultiAdapterPresentationConfiguration.h"
#include "output/OutputRendererPeer.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_Renderer_Peers.h"
#include "renderer/KEL_D3D_Renderer_Sync.h"
#include "renderer/KEL_HeadCamera.h"
#include "renderer/KEL_HeadLayout.h"
#include "renderer/KEL_OutputPasses.h"
#include "renderer/KEL_Renderer_Types.h"
#include "renderer/KEL_ScreenStates.h"
#include "renderer/KEL_SurfaceFont.h"
#include "renderer/KEL_WarpMeshes.h"

class TKEL_D3D_Renderer;
class TKEL_RendererEffects;
class TKELReservedResourcePool;
class TKEL_D3D_ObjectLoaderThread;
class TKEL_D3D_TexturesToFreeThread;
class TKEL_TextureUploader;
class TKEL_FrameCapture;
struct D3DSURFACE_DESC;
class TKELReservedTextureOrSurfaceList;
class TKEL_ShaderRendering_Effect_Manager;
struct TKEL_ImageDrawEnvironment;
class TKEL_ImageDrawPipeline;
class IKEL_ImageDrawDevices;
struct TKEL_DeviceParameterCaps;
class TWaitableEvent;

// Every renderer message goes to the program log under one source.
void LogRendererMessage(const std::string& text);

struct D3DDISPLAYMODE {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t RefreshRate = 0;
  uint32_t Format = 0;
};

// One output display (a screen): its current mode is the only mode it has.
struct TKEL_DirectX_AdapterDescription {
  int32_t Index = 0;
  std::string DeviceName;
  std::string Description;
  std::string DriverName;
  int32_t Monitor = 0;
  D3DDISPLAYMODE CurrentMode;
  int32_t MaxTextureWidth = 8192;
  int32_t NumberOfAdaptersInGroup = 1;
  int32_t MasterAdapterOrdinal = 0;
  int32_t AdapterOrdinalInGroup = 0;
  std::vector<D3DDISPLAYMODE> Modes;  // filled by EnumerateAdapterModes
};

// The render loop thread: one pass per frame (see ExecutePass).
class TKEL_D3D_RenderTimerThread {
 public:
  explicit TKEL_D3D_RenderTimerThread(TKEL_D3D_Renderer& renderer);
  ~TKEL_D3D_RenderTimerThread();

  TRendererEvent FRunEvent{false};
  TRendererEvent FStoppedEvent{false};
  TRendererEvent FPausedEvent{false};
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FLoopLeft{true};
  // The tick the loop waits for, -1 while it works (tests step the clock by it).
  std::atomic<int64_t> FParkedUntil{-1};
  std::atomic<uint32_t> FPassCount{0};
  // Cuts the loop's current sleep short (a stop or a lock of rendering wants it at once).
  std::atomic<bool> FKick{false};
  std::unique_ptr<TWaitableEvent> FWakeEvent;  // the loop's private tick-wait event
  void Kick();

 private:
  void Execute();
  friend class TKEL_D3D_Renderer;
  TKEL_D3D_Renderer& FRenderer;
  std::thread thread_;
};

// A worker that runs one handed-over job at a time at the renderer's render priority.
class TKEL_D3D_RenderHelperThread {
 public:
  explicit TKEL_D3D_RenderHelperThread(TKEL_D3D_Renderer& renderer);
  ~TKEL_D3D_RenderHelperThread();  // ends the thread and waits for it
  // False while a job runs.
  bool Hand(std::function<void()> job);
  bool Busy() const;

 private:
  void Execute();
  TKEL_D3D_Renderer& FRenderer;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool stop_ = false;
  bool raised_ = false;
  std::thread thread_;
};

// Where the renderer gets its device and its displays from; tests give their own.
struct TRendererEnvironment {
  std::function<std::unique_ptr<platform::IRenderDevice>()> CreateDevice;
  std::function<std::vector<TKEL_DirectX_AdapterDescription>()> EnumerateAdapters;
  // Tests: true makes the head texture of that index (-1: the depth surface) fail.
  std::function<bool(int32_t index)> FailHeadTexture;
};

// The names of the freeze modes (0 wait while busy, 1 immediate, 2 manual, 3 the default).
const char* GetFreezeModeName(int32_t mode);
inline constexpr int32_t kFreezeModeNameCount = 4;

// A head texture (or the back-buffer texture) with the quad that puts it on the output.
struct TDrawBackbuffer_RenderTargetData {
  TKEL_RenderTarget Target;
  TKEL_Viewport DestViewport;
  TKEL_Quad Quad{};
  bool QuadReady = false;
};
// The GL device on EGL and the QScreens (one headless display without a screen).
TRendererEnvironment DefaultRendererEnvironment();

// The renderer as its presets, warps and masks see it (the renderer's own ForceReInit
// answers whether the request was recorded, which they do not ask).
class TKEL_D3D_Renderer_OutputPeer final : public IKEL_OutputRendererPeer {
 public:
  explicit TKEL_D3D_Renderer_OutputPeer(TKEL_D3D_Renderer& renderer) : r_(renderer) {}
  // The renderer behind the peer: the editors draw their views with its device.
  TKEL_D3D_Renderer& Renderer() const { return r_; }
  bool LockDevice(uint32_t timeOutMs) override;
  void UnlockDevice() override;
  bool IsReady() const override;
  bool IsReInitPending() const override;
  void ForceReInit(const std::string& reason) override;
  void SetHeadSettingsChanged() override;
  bool NeedsBackbufferPath() const override;
  bool DeviceHasBackbufferPath() const override;
  bool SwitchBackbufferPathLive() override;
  bool IsMultiheadActive() const override;
  bool HasGlobalMediaManager() const override;
  bool IsProjectOpen() const override;
  double GetScreenAspectRatio() const override;
  bool GetExpandView() const override;
  uint32_t CreateMaskTexture(const uint8_t* rgbaTopDown, int32_t width, int32_t height) override;
  void FreeWarpDeviceData(uint64_t serial) override;
  void FreeTextureDeferred(uint32_t& texture, uint32_t delayMs) override;
  void LogRendererMessage(const std::string& text) override;

 private:
  TKEL_D3D_Renderer& r_;
};

// Per head of the last frame: the warp its frame goes through and the mask of each edge
// (1 left .. 4 bottom), as the managers answered; none where not warped or masked.
struct TKEL_HeadFrameConfigurations {
  TKEL_WarpConfiguration* Warp = nullptr;
  std::array<TKEL_SoftedgeMaskConfiguration*, kEdgeCount> Masks{};
};

class TKEL_D3D_Renderer {
 public:
  using TFrameCallback = std::function<void(void* sender)>;

  explicit TKEL_D3D_Renderer(TRendererEnvironment environment = DefaultRendererEnvironment());
  ~TKEL_D3D_Renderer();
  TKEL_D3D_Renderer(const TKEL_D3D_Renderer&) = delete;
  TKEL_D3D_Renderer& operator=(const TKEL_D3D_Renderer&) = delete;

  // ---- Peers (not owned; set by the 3D manager and the program) ----
  IRendererLumaGRID* LumaGRID = nullptr;
  IRendererVideoObjects* VideoObjects = nullptr;
  IRendererMoxNetServer* MoxNetServer = nullptr;
  IRendererApplication* Application = nullptr;
  IRendererHeadWindows* HeadWindows = nullptr;
  // A head window shown before the loop's first frame of this device presents black into
  // every swap chain (user-interface thread; nothing when the loop holds the device).
  void ShowBlackBeforeFirstFrame();
  void SetOutputControl(IRendererOutputWindow* window) { FOutputControl = window; }
  TFrameCallback OnPreFrame, OnDrawObjects, OnPostFrame;
  // The 3D global device's background colour (red, green, blue, alpha; 0..1).
  std::array<std::atomic<float>, 4> BackgroundColor{};

  // ---- Life cycle (Parts of the device) ----
  bool ForceReInit(const std::string& reason);
  void MarkNeedsInit(bool flag);
  bool Renderer_Initialize();
  void Renderer_Reset(bool releaseDevice, bool releaseObject, bool unloadLibrary);
  void IdleAction(void* sender);
  bool IsReady() const;
  platform::IRenderDevice* GetDevice() const;  // null while not ready
  // The device while one exists, ready or not: what is released during a reset goes to it.
  platform::IRenderDevice* DeviceForRelease() const { return FDeviceReady.load(); }
  bool IsInitialized() const { return FIsInitialized.load(); }
  bool NeedsInit() const { return FNeedsInit.load(); }
  bool ReinitRequestPending() const { return FReinitPending.load(); }
  // The objects' media changed under them (a scan of the used codecs): the next idle
  // action has every object loaded again, so its player follows the new choice.
  void RequestMediaRefresh() { FMediaRefreshRequested = true; }
  uint32_t ReinitNotBefore() const { return FReinitNotBefore.load(); }
  int32_t InitCount() const { return FInitCount.load(); }
  bool LayoutDirty() const { return FLayoutDirty.load(); }
  void ClearLayoutDirty() { FLayoutDirty = false; }

  // ---- Locks ----
  bool LockDevice(uint32_t ms) { return FDeviceMutex.Lock(ms); }
  void UnlockDevice() { FDeviceMutex.Unlock(); }
  bool LockScene(uint32_t ms) { return FSceneMutex.Lock(ms); }
  void UnlockScene() { FSceneMutex.Unlock(); }
  void LockRendering();
  void UnlockRendering();
  bool RenderingAllowed() const { return FRenderAllowedEvent.IsSet(); }

  // ---- Render loop services ----
  void SetRenderLoopActive(bool on);
  bool IsRenderLoopActive() const;
  bool WaitForRenderLoopIdle(uint32_t ms);
  void ResetFrameDoneEvent() { FFrameDoneEvent.Reset(); }
  bool WaitForRenderedFrame(uint32_t ms, bool stopLoop);
  void TriggerNextFrame() { FNextFrameEvent.Set(); }
  bool IsFrameExactMode() const { return FFrameExactCount.load() > 0; }
  // A video player that renders into textures counts while it is handed out; the loop
  // prepares their frames while any does.
  void RegisterVideoPlayer(bool on) { on ? ++FRegisteredVideoPlayers : --FRegisteredVideoPlayers; }
  void SetFrameExactMode(bool on);
  void SetPresentEnabled(bool on);
  bool IsPresentEnabled() const { return FPresentEnabledEvent.IsSet(); }
  // Arbitration of the present timing among the videos (see the .cpp).
  bool ClaimVideoTimingSlot(uint32_t& ticket, float smoothedPeriod, float period);
  // The loader thread's start is held back until that tick.
  void HoldRenderingUntil(uint32_t tick);
  float GetFramesPerSecond() const { return FAvgFPS.load(); }
  // The last presented picture of a swap chain (headless: its target), RGBA top-down.
  bool ReadPresentedFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height, int32_t swapChain = 0);
  // Frame-exact mode, while the loop waits for the next trigger: the frame it has just drawn
  // (the back buffer's drawn area, RGBA top-down), read in the calling thread's context.
  bool ReadDrawnFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);
  // Hands each head's picture of the frames at the capture's show times to it (set once,
  // before or while the loop runs; later calls are ignored).
  void SetFrameCapture(std::unique_ptr<TKEL_FrameCapture> capture);
  TKEL_D3D_RenderTimerThread& RenderTimerThread() { return *FRenderTimerThread; }
  // The shader effects: the effect files' manager and the built-in effect.
  TKEL_RendererEffects& Effects() { return *FEffects; }
  TKEL_ShaderRendering_Effect_Manager& EffectManager();
  // What the image objects draw with in the current head pass: the environment, taken from
  // the pass before the objects draw, and the GL objects all images share (render thread).
  TKEL_ImageDrawEnvironment& ImageDrawEnvironment() { return *FImageDrawEnvironment; }
  // What the device reported when the drawing pipeline was made, kept for the
  // user-interface thread (the editors mark their option rows with it); false before.
  bool GetDeviceParameterCaps(TKEL_DeviceParameterCaps& caps) const;
  // The 3D devices the images look up (the 3D manager's; none: no lights, cameras or
  // modifiers).
  std::atomic<IKEL_ImageDrawDevices*> ImageDrawDevices{nullptr};
  // The pool of reserved textures and surfaces, rebuilt from a project's list.
  TKELReservedResourcePool& ReservedResources() { return *FReservedResources; }
  void SetReservedResources(TKELReservedTextureOrSurfaceList* list);
  // The object loader and its control.
  TKEL_D3D_ObjectLoaderThread& ObjectLoader() { return *FObjectLoaderThread; }
  void UnloadAllObjects();
  void SuspendObjectLoader(bool on);
  bool IsObjectLoaderSuspended() const;
  bool IsLoadingObjects(uint32_t timeoutMs);
  // Textures through the reuse cache (and the reserved pool where asked).
  TKEL_D3D_TexturesToFreeThread& TexturesToFree() { return *FTexturesToFreeThread; }
  bool CreateTextureDeferred(platform::TGLName& texture, const D3DSURFACE_DESC& description, int32_t levels,
                             bool tryReserved);
  void FreeTextureDeferred(platform::TGLName& texture);
  // Framebuffers live in the context that made them: those an image lets go are deleted
  // by that context's thread at its next frame; those of an earlier device went with it.
  void FreeFramebuffersDeferred(std::vector<uint32_t> names, void* context, int32_t generation);
  // Prepared pictures into textures, a 32 x 32 step per device lock, while the renderer is
  // ready; the caller's thread has the device's context current.
  TKEL_TextureUploader& Uploader() { return *FUploader; }

  // ---- Settings ----
  void SetDirect3DDeviceIndex(int32_t index);
  void SetFullscreenModeWidth(int32_t width);
  void SetFullscreenModeHeight(int32_t height);
  void SetFullscreenModeFormat(uint32_t format);
  void SetFullscreenModeRefreshRate(int32_t hz);
  void SetChangeFullscreenRefreshRate(bool on);
  void SetMultisamplingType(int32_t type);
  void SetMultisamplingQuality(int32_t quality);
  void SetVSync(bool on);
  void SetTripleBuffering(bool on);
  void SetBigBackbuffer(bool on);
  void SetClipOutputToDevice(bool on);
  void SetDisableDriverManagementEx(bool on);
  void SetForceSoftwareVertexProcessing(bool on);
  void SetUseDirect3DEx(bool on);
  void SetTexFmtRGB(uint32_t f);
  void SetTexFmtARGB(uint32_t f);
  void SetTexFmtRGBCompressed(uint32_t f);
  void SetTexFmtARGBCompressed(uint32_t f);
  void SetTexFmtBump(uint32_t f);
  void SetTexFmtBumpLuminance(uint32_t f);
  void SetTexFmtRenderTargets(uint32_t f);
  void SetBackbufferTextureFormat(uint32_t f);
  void SetBackbufferTextureEnabled(bool on);
  void SetD3DMultihead(bool on);
  void SetUseShaders(bool on);
  void SetAspectRatioScreen(double ratio);
  void SetAspectRatioProject(double ratio);
  double GetAspectRatioScreen() const { return FAspectRatioScreen; }
  // The video multi-buffer engine's presets (total and step length in ms): an index out of
  // 0..8 leaves the outputs as they are.
  static void GetVideoMultibufferEnginePreset(int32_t index, int64_t& totalMs, int64_t& stepMs);
  static void ListVideoMultibufferEnginePresets(std::vector<std::string>& names);
  double GetAspectRatioProject() const { return FAspectRatioProject; }
  void SetStretchOutputToScreen(bool on);
  void SetExpandView(bool on);
  void SetAutoCalcAspectRatio(bool on);
  void SetWindowedMultihead(bool on);
  void SetSoftedgeCorrectionOffsetEdges(double value);
  void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value);
  void SetRenderFPSLimit(int32_t fps);
  void SetRenderFPSLimitEnabled(bool on);
  void SetRasterEventAtFactor(float factor);
  void SetVideoFPSLimiterEnabled(bool on);
  void SetVideoFPSLimiterFPS(int32_t fps);
  void SetVideoAutoSyncNumVideos(int32_t n);
  void SetVideoAutoSyncRenderTime(int32_t ms);
  void SetVideoAutoSyncCPUUsagePercent(int32_t percent);
  void SetUseTextureCaching(bool on) { FUseTextureCaching = on; }
  void SetHideMouseInFullscreen(bool on) { FHideMouseInFullscreen = on; }
  void SetFullscreen(bool on);
  void SetIndependentBackbufferMode(bool on);
  void SetIndependentBackbufferWidth(int32_t w);
  void SetIndependentBackbufferHeight(int32_t h);
  void SetRenderSleepTimeMaxWFG(int32_t ms);
  void SetRenderPriority(int32_t priority);
  int32_t GetRenderPriority() const { return FRenderPriority.load(); }
  void SetObjectLoaderPriority(int32_t priority) { FLoaderPriority = priority; }
  int32_t GetObjectLoaderPriority() const { return FLoaderPriority.load(); }
  bool SetFullscreenModeFromDescription(const std::string& text);
  // The size of that entry of the mode list (nothing outside the list or when unchanged).
  void SelectFullscreenModeFromList(int32_t index);
  // The video's wish for the refresh alignment, as the project's settings send it.
  void SetSyncToRasterStatus(bool on) { FSyncToRasterStatus = on; }

  // ---- Heads and output passes ----
  // Device lock held inside; the render thread calls it for a dirty layout, the
  // initialisation at its end.
  void UpdateHeadLayout(bool checkReInit);
  // One frame of every head into the back buffer (the loop's drawing step), with the
  // device lock held; benchmarks call it with the loop stopped.
  bool RenderFrame();
  // Under the device lock: the tables of the last layout.
  const THeadLayout& HeadLayout() const { return FLayout; }
  int32_t HeadTextureCount() const { return static_cast<int32_t>(Backbuffer_RenderTargetTexture.size()); }
  int32_t HeadTextureWidth() const { return FHeadTextureWidth; }
  int32_t HeadTextureHeight() const { return FHeadTextureHeight; }
  // Under the device lock: what the warp editor shows of head (negative: 0). Past the head
  // pictures, the back-buffer texture; else the head's live picture while capture is
  // requested (the editor's context shares the textures). No picture while neither
  // multi-head output nor the global warp is on.
  TKEL_WarpEditorContent EditorContent(int32_t head, bool captureRequested) const;
  void SetFullscreenBrightness(int32_t brightness);
  int32_t GetFullscreenBrightness() const { return FGamma.Brightness(); }
  // ---- Render helper threads ----
  // n below 0 counts as 0; threads are made or freed from the last down.
  void SetRenderHelperThreadCount(int32_t n);
  int32_t GetRenderHelperThreadCount() const;
  // Hands the job to an idle helper; false when all are busy (the caller runs it itself).
  bool StartHelperJob(std::function<void()> job);
  // True when every handed job has ended within ms (master tick).
  bool WaitForHelperJobs(uint32_t ms) { return FAllJobsDoneEvent.WaitFor(ms); }

  // ---- Overlay texts ----
  // Set by the 3D manager (loading, transport) and the remote commands (ID); empty = none.
  void SetLoadingText(const std::string& text);
  void SetTransportText(const std::string& text);
  void SetIDText(const std::string& text);
  HRESULT DrawOverlayText(const std::string& text, bool absolute, int32_t x, int32_t y, uint32_t color,
                          uint32_t format);
  TKEL_SurfaceFont* SurfaceFont() const { return FFont.get(); }
  // The texts drawn in the last pass, in order (the screenshots and tests read them).
  std::vector<std::string> DrawnOverlayTexts() const;
  // Whether the last pass drew anything into the overlay.
  bool LastPassOverlayDrawn() const { return FLastOverlayDrawn.load(); }
  // "Free VRAM: " (what is left of the texture budget) and "Free RAM: " for the info
  // block; false, 0 and no text while there is no device.
  bool UpdateMemoryInfoText();
  std::string MemoryInfoText() const;
  // Bytes of the texture budget left at the last look (64 bits: drivers report more than 4 GB).
  std::atomic<uint64_t> FAvailableTextureMem{0};

  // ---- Head camera and free camera (render thread; the motion also from the keys) ----
  void SetupCamera(uint8_t eyeSelection, TKEL_Camera& camera, bool override_, double scaleX, double scaleY,
                   double aspect);
  TKEL_Camera* CurrentCamera() const { return FCurrentCamera; }
  const TMatrix4& CurrentView() const { return FCurrentView; }
  const TMatrix4& CurrentProjection() const { return FCurrentProjection; }
  uint32_t CurrentAmbient() const { return FCurrentAmbient; }
  void StartFreeCameraMotion(int32_t channel, int32_t accelerationMs, float targetSpeed, float maxSpeed,
                             int32_t decelerationMs, int32_t durationMs);
  void SetFreeCameraMotionSpeed(int32_t channel, float targetSpeed);
  void ResetFreeCameraMotion();
  float StepFreeCameraMotion(int32_t channel, int32_t ms);

  // ---- Black and freeze screens ----
  void SetBlackScreen(bool on);
  void SetBlackScreenFadeDuration(int32_t ms) { FBlack.SetFadeDuration(ms); }
  void SetBlackScreenFadeDurationOnce(int32_t ms) { FBlack.SetFadeDurationOnce(ms); }
  void ActivateFreezeScreen(int32_t standMs, int32_t fadeMs, int32_t mode);
  void ReleaseFreezeScreen(int32_t fadeMs, int32_t mode);
  bool IsFreezeScreenShown() const { return FFreeze.FreezeActive.load() && FFreeze.FreezeAlpha.load() > 0; }
  std::string GetScreenStateText() const;
  int32_t FreezeTextureCount() const { return FFreezeTextureCount.load(); }

  TKEL_BlackScreen FBlack;
  TKEL_FreezeScreen FFreeze;
  TKEL_GammaRamp FGamma;
  std::atomic<bool> InfoOverlayEnabled{false};
  // The timeline edits (edit mode not 0): selected objects get their highlight.
  std::atomic<bool> FEditHighlight{false};
  // The object (its address) image drawing highlights even when nothing else picks it; -1: none.
  void SetForcedVisibleObjectID(int32_t id) { FForcedVisibleObjectID = id; }
  int32_t GetForcedVisibleObjectID() const { return FForcedVisibleObjectID.load(); }
  std::atomic<int32_t> FForcedVisibleObjectID{-1};
  // Frames that clear the whole target after an output warp mesh was rebuilt.
  static constexpr int32_t kFullClearFramesAfterMeshRebuild = 10;
  std::atomic<int32_t> FFullClearFrameCount{0};
  std::atomic<uint32_t> OutputOutlineUntilTick{0};
  std::atomic<bool> ShowOutputOutlineAfterInit{false};  // the 3D manager's wish
  std::atomic<bool> ShowMultiheadBordersInWindowedMode{false}, NoBordersIfMaximized{true};
  // The 3D global device's defaults and its back-buffer values (motion blur 0..1 and four
  // colour factors).
  std::array<std::atomic<float>, 4> BackgroundDefaultColor{};
  std::atomic<float> BackbufferMotionBlur{0.0f};
  std::array<std::atomic<float>, 4> BackbufferColor{1.0f, 1.0f, 1.0f, 1.0f};
  // Per pass (render thread).
  int32_t FPassIndex = 0, FPassInSwapChain = 0, FSwapChainCycles = 0, FSwapChainCount = 1, FSwapChainIndex = 0,
          FPassesPerSwapChain = 1;
  int32_t CurrentHead = 0, CurrentHeadID = 0, CurrentViewportIndex = 0;
  bool OverlayDrawn = false, SoftedgeDrawn = false;
  // The fall-backs taken after head textures could not be made (bits: wide format,
  // multisampling, back-buffer texture, no head textures); cleared once they work.
  std::atomic<int32_t> FHeadTextureFallbacks{0};

  // ---- Queries ----
  bool IsMultiheadActive() const;
  uint32_t GetTextureFormat(uint8_t kind, bool compressed) const;
  bool CheckBackbufferSize();
  bool GetDisplayMode(int32_t index, D3DDISPLAYMODE& mode) const;
  uint32_t GetFullscreenFormat(int32_t index) const;
  uint32_t GetDepthStencilFormat(int32_t index) const;
  bool GetMultisamplingTypeEntry(int32_t index, int32_t& type, int32_t& maxQuality) const;
  std::string GetAdapterText(int32_t index) const;
  std::string GetFullscreenModeText(int32_t index, bool withIndex, bool withFormat, bool withRefresh,
                                    int32_t head) const;
  double GetSoftedgeCorrectionOffsetEdges();
  int32_t GetSoftedgeCorrectionOffsetCenterBrightness();

  // ---- Display modes and formats (run by the initialisation; public for the dialogs) ----
  void EnumerateAdapterModes(TKEL_DirectX_AdapterDescription& adapter, uint32_t format);
  bool SelectNearestDisplayMode();
  void ChooseFullscreenFormatAndMode();
  void ChooseDepthFormat();
  void CreateHelperWindows();
  void ReleaseHelperWindows();
  // Whether the head windows are no longer those the swap chains were made for.
  bool HeadWindowsChanged() const;
  void ChooseMultisampling();
  void ChooseTextureFormats();
  // The usable formats a texture kind may take, in the order of the choice; index in the order
  // of the output's texture-format settings (RGB, ARGB, bump, bump with luminance, RGB and
  // ARGB compressed, render targets).
  std::vector<uint32_t> GetTextureFormatCandidates(int32_t index) const;

  // ---- State the loop and the settings share (F-fields as the loop names them) ----
  std::atomic<bool> FIsInitialized{false};
  std::atomic<bool> FNeedsInit{false};
  std::atomic<bool> FReinitPending{false};  // a request that missed the device lock
  std::atomic<bool> FMediaRefreshRequested{false};
  std::atomic<bool> FDeviceLost{false};
  std::atomic<bool> FEnumerationMode{false};
  std::atomic<int32_t> FFrameExactCount{0};
  std::atomic<bool> FFrameRequested{false};
  // A load attached a video player while the show was not playing.
  std::atomic<bool> FFirstVideoFrameRequest{false};
  std::atomic<int32_t> FInitCount{0};
  std::atomic<uint32_t> FReinitNotBefore{0};
  std::atomic<int32_t> FLoadingDelayUntil{0};
  std::atomic<int32_t> FRenderLockCount{0};
  std::atomic<int32_t> FRenderPriority{6};
  std::atomic<int32_t> FLoaderPriority{3};
  std::atomic<int32_t> FRenderThreadPriority{3};
  std::atomic<bool> FLayoutDirty{false};

  // Frame timing and statistics (written by the loop).
  std::atomic<uint32_t> FFrameStartTick{0}, FPrevFrameStartTick{0}, FDrawStartTick{0}, FRenderEndTick{0},
      FPrevRenderEndTick{0}, FLastPresentTick{0}, FFrameEndTick{0}, FLoopEndTick{0};
  std::atomic<uint32_t> FFrameCount{0};
  // The loop has presented a frame since the device was made.
  std::atomic<bool> FFramePresented{false};
  std::atomic<int32_t> FFrameIntervalMS{100};
  std::atomic<float> FAvgFrameIntervalMS{100}, FCurrentFPS{0}, FAvgFPS{0}, FMinFPS{0}, FMaxFPS{0};
  std::atomic<double> FRenderTimeMS{0}, FAvgRenderTimeMS{10.0}, FLoopTimeMS{0}, FAvgLoopTimeMS{0};
  std::atomic<int64_t> FNextWakeTick{-1};
  std::atomic<int32_t> FPresentWaitMS{-1};
  std::atomic<int32_t> FScanOffsetMS{0};
  std::atomic<float> FPresentIntervals{1.0f};
  std::atomic<int32_t> FPresentIntervalHysteresis{0};
  std::atomic<bool> FMultiIntervalPresent{false}, FVideoSyncPresent{false};
  std::atomic<int64_t> FShowTime{0}, FShowTimeMS{0}, FPrevShowTime{0};
  std::atomic<int32_t> FObjectsNotReadyCount{0};
  std::atomic<bool> FVideoFramesReady{false};
  std::atomic<int32_t> FPresentResult{0}, FLastPresentResult{0};
  std::atomic<float> FRefreshPeriodMS{1000.0f / 60.0f};
  // Video timing.
  std::atomic<uint32_t> FVideoSlotExpiry{0};
  std::atomic<float> FVideoFramePeriodMS{1000}, FVideoFramePeriodSmoothedMS{1000};
  std::atomic<int32_t> FMaxVideoSyncPeriodMS{45};
  std::atomic<int32_t> FStartupFramePeriodMS{40};
  std::atomic<uint32_t> FStartupUntil{0};
  std::atomic<int32_t> FRegisteredVideoPlayers{0};
  std::atomic<uint32_t> FVideoSyncUntil{0};

  // Loop settings.
  std::atomic<bool> FRenderFPSLimitEnable{false};
  std::atomic<int32_t> FRenderFPSLimit{30}, FFramePeriodLimitMS{33};
  std::atomic<bool> FVSync{false}, FSyncToRasterStatus{true};
  std::atomic<int32_t> FSyncToRasterStatusOffset{0};
  std::atomic<float> FRasterEventAtFactor{0};
  std::atomic<int32_t> FRenderSleepTimeMaxWFG{0};
  std::atomic<bool> FVideoFPSLimiterEnabled{false};
  std::atomic<int32_t> FVideoFPSLimiterFPS{30}, FVideoFPSPeriodMS{33};
  std::atomic<int32_t> FVideoAutoSyncRenderTime{10}, FVideoAutoSyncNumVideos{1}, FVideoAutoSyncCPUUsagePercent{0};
  // The copies of the project's video multi-buffer values that the players read for media on
  // the global settings (lengths in 100 ns).
  std::atomic<bool> FVideoMultibufferEnabledByDefault{true};
  std::atomic<int64_t> FVideoMultibufferTotalLength{9000LL * 10000}, FVideoMultibufferPositionOffset{3000LL * 10000};
  std::atomic<int32_t> FVideoMultibufferFrameBlendingTechnique{1}, FVideoMultibufferKeepRAMFreeMB{500};

  // Device settings (user-interface thread).
  int32_t FRequestedAdapterIndex = 0, FUsedAdapterIndex = 0;
  bool FAutoSelectAdapterInWindowedMode = true;
  int32_t FFullscreenWidth = 0, FFullscreenHeight = 0, FFullscreenRefreshRate = 0;
  uint32_t FFullscreenFormat = D3DFMT_X8R8G8B8;
  int32_t FFullscreenModeIndex = -1;
  bool FChangeFullscreenRefreshRate = true;
  int32_t FMultisampleType = 0, FMultisampleQuality = 0, FMultisampleMaxQuality = 0;
  int32_t FUsedMultisampleType = 0, FUsedMultisampleQuality = 0;
  bool FMultisampleDisabledAfterFailure = false;
  bool FTripleBuffering = true, FBigBackbuffer = true, FClipOutputToDevice = false;
  bool FDisableDriverManagementEx = true, FForceSoftwareVertexProcessing = false, FUseDirect3DEx = true;
  uint32_t FTexFmtRGB = 0, FTexFmtARGB = 0, FTexFmtRGBCompressed = 0, FTexFmtARGBCompressed = 0,
           FTexFmtBump = 0, FTexFmtBumpLuminance = 0, FTexFmtRenderTargets = 0, FBackbufferTextureFormat = 0;
  uint32_t FEffRGB = 0, FEffARGB = 0, FEffRGBCompressed = 0, FEffARGBCompressed = 0, FEffBump = 0,
           FEffBumpLuminance = 0, FEffRenderTargets = 0;
  bool FBackbufferTextureEnabled = false, FD3DMultihead = false, FUseShaders = false;
  std::atomic<bool> UseHeadTextures{false};  // set by initialisation, read by the render loop
  // Without multisampling the device is the same with head textures or without: the next
  // layout step switches to what is needed, and the picture stays meanwhile. False when
  // only a new device can switch.
  bool SwitchHeadTexturesLive();
  double FAspectRatioScreen = 4.0 / 3.0, FAspectRatioProject = 4.0 / 3.0;
  bool FStretchOutputToScreen = false, FExpandView = false, FAutoCalcAspectRatio = false, FWindowedMultihead = false;
  std::atomic<bool> FUseTextureCaching{true};
  bool FHideMouseInFullscreen = false;
  std::atomic<bool> FFullscreen{false}, FFullscreenActive{false};
  bool FFullscreenPending = false;
  bool FIndependentBackbuffer = false;
  int32_t FIndependentBackbufferWidth = 0, FIndependentBackbufferHeight = 0;
  uint32_t FDepthFormat = 0;
  int32_t FHeadCountAtInit = -1;

  // Adapters, modes and formats of the last initialisation.
  std::vector<TKEL_DirectX_AdapterDescription> FAdapters;
  D3DDISPLAYMODE FDesktopMode;
  std::set<std::string> FModeTexts;
  std::vector<uint32_t> FFullscreenFormats;
  std::vector<uint32_t> FDepthFormats;
  std::vector<std::pair<int32_t, int32_t>> FMultisampleTypes;

  // The output window as recorded at initialisation.
  std::atomic<uint64_t> FWindowHandle{0};
  int32_t FMonitorHandle = -1;
  // Set by the render thread at a layout update, compared by the idle action.
  std::atomic<int32_t> FClientWidth{0}, FClientHeight{0};
  platform::TDeviceRect FBackbufferRect;
  platform::TDeviceParams FCurrentPresentParams;

 private:
  friend class TKEL_D3D_RenderTimerThread;
  friend class TKEL_D3D_Renderer_OutputPeer;
  // One pass of the render loop (the thread calls it until it stops).
  void RenderLoopPass(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wakeEvent, bool& autoVideoSync,
                      uint32_t& minWindowEnd, uint32_t& maxWindowEnd);
  // The pass's steps, in the order it takes them.
  bool WaitForRenderTurn(TKEL_D3D_RenderTimerThread& thread);
  bool BeginLoopFrame(TKEL_D3D_RenderTimerThread& thread);
  void DrawLoopFrame(TKEL_D3D_RenderTimerThread& thread, bool frameExact, bool& drawn, bool& lockTimedOut);
  bool TakeCaptureFrame(bool drawn);
  bool HandleUndrawnFrame(TKEL_D3D_RenderTimerThread& thread, bool drawn, bool lockTimedOut);
  void PresentLoopFrame(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wakeEvent, bool frameExact,
                        bool autoVideoSync);
  void WaitForPresentSlot(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wakeEvent,
                          platform::IRenderDevice* device, float refresh, bool frameExact, bool autoVideoSync);
  void PresentBackbuffer(platform::IRenderDevice* device);
  void UpdateLoopStatistics(bool& autoVideoSync, uint32_t& minWindowEnd, uint32_t& maxWindowEnd);
  int32_t PlanNextWake(bool frameExact, bool presentable, bool autoVideoSync);
  void FinishLoopPass(TKEL_D3D_RenderTimerThread& thread, TWaitableEvent* wakeEvent, bool frameExact,
                      int32_t prepareBudget);
  bool RenderScene();
  void InitBackbufferTextures(bool checkReInit);
  void ReleaseHeadResources();
  std::atomic<bool> FHeadTexturesSwitchPending{false};
  void ReleaseFreezeTextures();
  void DrawOutputOutline();
  void DrawHeadFrame(float grey, float alpha);
  void DrawBlackOverlay(double level);
  void DrawSoftedgeCenterBrightness();
  void DrawSoftedgeMasks(bool skipMasks);
  void ComposeHeadTexture();
  // The head's picture through its warp, with the soft-edge ramps when the preset draws
  // them; false when it could not be drawn so.
  bool DrawEditorOverlay(TKEL_WarpConfiguration& warp, const TDrawBackbuffer_RenderTargetData& head, bool& masksDrawn);
  void DrawFrozenPicture();
  void DrawOverlayTexts();
  void MakeSurfaceFont();
  void ApplyGammaRamp();
  bool GLDraws() const { return FGLDraws; }
  bool IsWideBackbufferFormat() const;
  uint32_t RenderTick() const;
  void AdjustRenderPriority(TKEL_D3D_RenderTimerThread& thread);
  bool WaitUntilTick(TKEL_D3D_RenderTimerThread& thread, uint32_t tick, int32_t timeoutMs, TWaitableEvent* wakeEvent);
  bool DrawingPossible() const;
  bool IsUserInterfaceThread() const;
  void SetLayoutDirty() {
    if (FIsInitialized) FLayoutDirty = true;
  }
  void DeviceSetting(bool changed, bool needsReinit, const char* reason);

  TRendererEnvironment FEnvironment;
  // Heads and output passes (device lock).
  THeadLayout FLayout;
  TKEL_OutputPassesGL FOutput;
  bool FGLDraws = false;
  int32_t FHeadTextureWidth = 0, FHeadTextureHeight = 0;
  uint32_t FHeadTexturesMadeForWidth = 0, FHeadTexturesMadeForHeight = 0;
  TDrawBackbuffer_RenderTargetData FBackbuffer_RenderTargetTextureData, FBackbuffer_RenderTargetTextureLayer2;
  std::vector<TDrawBackbuffer_RenderTargetData> Backbuffer_RenderTargetTexture;
  TKEL_RenderTarget FMultisampledBackbuffer;
  std::vector<TKEL_RenderTarget> FreezeTextures;
  std::atomic<int32_t> FFreezeTextureCount{0};
  const TKEL_RenderTarget* CurrentRenderTarget = nullptr;
  bool FCurrentTargetIsHeadTexture = false;
  TRendererEvent FFreezeCapturedEvent{false, true};
  friend class TKEL_D3D_RenderHelperThread;
  void HelperJobDone();
  mutable std::mutex FHelperLock;
  std::vector<std::unique_ptr<TKEL_D3D_RenderHelperThread>> FRenderHelperThreads;
  std::mutex FHelperJobsLock;  // the pending count with its event
  int32_t FPendingHelperJobs = 0;
  TRendererEvent FAllJobsDoneEvent{true};
  std::unique_ptr<TKEL_SurfaceFont> FFont;
  mutable std::mutex FTextLock;
  std::string FLoadingText, FTransportText, FIDText;
  std::vector<std::string> FDrawnTexts;
  std::atomic<bool> FLastOverlayDrawn{false};
  int32_t FTextCursorX = 0, FTextCursorY = 0;
  uint32_t FInfoRefreshTick = 0;
  std::string FDeviceLine, FStateLine, FMemoryText;
  TKEL_Camera* FCurrentCamera = nullptr;
  TMatrix4 FCurrentView = IdentityMatrix, FCurrentProjection = IdentityMatrix;
  uint32_t FCurrentAmbient = 0;
  std::mutex FFreeCameraLock;
  TKEL_FreeCameraMotions FFreeCameraMotion;
  std::unique_ptr<platform::IRenderDevice> FDevice;
  std::atomic<platform::IRenderDevice*> FDeviceReady{nullptr};
  std::unique_ptr<TKEL_RendererEffects> FEffects;
  void BeginImageDrawPass();
  void ReleaseImageDrawing(bool glCurrent);
  std::unique_ptr<TKEL_ImageDrawEnvironment> FImageDrawEnvironment;
  std::unique_ptr<TKEL_ImageDrawPipeline> FImageDrawPipeline;
  bool FImageDrawPipelineFailed = false;
  mutable std::mutex FDeviceCapsLock;
  std::shared_ptr<const TKEL_DeviceParameterCaps> FDeviceCaps;
  std::unique_ptr<TKELReservedResourcePool> FReservedResources;
  IRendererOutputWindow* FOutputControl = nullptr;
  struct TFramebuffersToFree {
    std::vector<uint32_t> Names;
    void* Context = nullptr;
    int32_t Generation = 0;
  };
  std::mutex FFramebuffersToFreeLock;
  std::vector<TFramebuffersToFree> FFramebuffersToFree;
  // The calling thread's framebuffers handed in, deleted (its context current).
  void DeleteFreedFramebuffers(int32_t generation);

  TRendererTimedLock FDeviceMutex, FSceneMutex;
  std::recursive_mutex FRenderLock;
  TRendererEvent FRenderAllowedEvent{true};
  TRendererEvent FRenderLoopIdleEvent{true};
  TRendererEvent FPresentEnabledEvent{true};
  TRendererEvent FFrameDoneEvent{false};
  TRendererEvent FNextFrameEvent{true};
  // Passed when the frame handed over in frame-exact mode is drawn (its reader waits on it).
  std::mutex FDrawnFenceLock;
  platform::TGLFence FDrawnFence;
  std::mutex FVideoTimingLock;
  bool FLockTimeoutLogged = false;  // render thread only
  bool FCaptureFrameDrawn = false;  // render thread only: this frame went into the freeze textures

  static std::atomic<bool> GInitializeRunning, GResetRunning, GIdleActionRunning;

  std::unique_ptr<TKEL_D3D_RenderTimerThread> FRenderTimerThread;
  std::unique_ptr<TKEL_D3D_ObjectLoaderThread> FObjectLoaderThread;
  std::unique_ptr<TKEL_D3D_TexturesToFreeThread> FTexturesToFreeThread;
  std::unique_ptr<TKEL_TextureUploader> FUploader;
  std::thread::id FCreatorThread;
  std::unique_ptr<TKEL_FrameCapture> FFrameCaptureOwner;
  std::atomic<TKEL_FrameCapture*> FFrameCapture{nullptr};
  // Render thread, after a present: each head's part of what the chains show.
  void CaptureHeads(platform::IRenderDevice& device, TKEL_FrameCapture& capture);

 public:
  // Whether the drawing needs head textures (back-buffer post-processing): the back-buffer
  // texture, a warp on any head or multisampling.
  bool NeedsHeadTextures() const;
  // Under the device lock (render thread): what the managers answered for the pass's head
  // in the last frame; index is the pass's head.
  const TKEL_HeadFrameConfigurations& HeadFrameConfigurations(int32_t head) const {
    return FHeadFrame[static_cast<size_t>(std::clamp(head, 0, kMaxPresetHeads - 1))];
  }

  // The GL meshes of the warps (device lock); outlives the warps, which let it know when
  // they go.
  TKEL_WarpMeshes FWarpMeshes;
  // The presets and the warps and masks they name lock the device through the peer while
  // they are made and freed: made after everything else here, freed first.
  TKEL_D3D_Renderer_OutputPeer FOutputPeer{*this};
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager FPresetManager{&FOutputPeer};
  TKEL_WarpConfiguration_Manager FWarpManager{&FOutputPeer, &FPresetManager};
  TKEL_SoftedgeMaskConfiguration_Manager FSoftedgeManager{&FOutputPeer, &FPresetManager};

 private:
  std::array<TKEL_HeadFrameConfigurations, kMaxPresetHeads> FHeadFrame{};
};

// The renderer while one exists, else null.
extern std::atomic<TKEL_D3D_Renderer*> GRenderer;

// ---- Unit helpers ----
int32_t GetTextureSizeValue(int32_t i);
int32_t Log2Ceil(int64_t v);
int32_t GetDefaultRenderSleepTimeAlways();
std::string FormatWarpHeadName(int32_t n);
// Steps a texture-size spin edit (kind and compressed choose the format's step).
void AlignTextureSizeValue(int32_t index, uint8_t kind, bool compressed, bool up, int32_t max, int32_t& value);

void InitUnit_KEL_D3D_Renderer();
void FinalizeUnit_KEL_D3D_Renderer();
// The start-up's presence check: without an OpenGL 3.3 core context the start-up window
// closes, the box tells why and the program halts (EProgramHalt).
void CheckRendererPlatformOrHalt(const std::function<void()>& closeStartupWindow);
// The check itself; the text of the box when it fails.
bool CheckDirectX9Installed(std::string& boxText);
