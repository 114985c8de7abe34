/*
 * Owns the renderer, the frame cycle, the play status and, for each address, one object device and
 * five simple devices, and carries settings between the options, the project records and the
 * renderer. The renderer drives each frame through three callbacks into the frame cycle, which
 * reaches the renderer and the devices through TFrameSide, while play status and freeze use
 * TRendererSide. Load commands reach the devices through hooks that find the manager in gManager,
 * and reloads are asked for by raising flags on the devices. Construction runs from options to
 * renderer to devices to hooks, and the destructor cuts the hooks and stops drawing before it
 * frees the devices and then the renderer.
 */
#include "presentation/LumaGRID_Manager.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

#include "media/KEL_VideoObjects_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "platform/ScreenSaver.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

namespace {

const char* const kLogSource = "lumaGRIDManager";

void Log(const std::string& text) { WriteLogLine(text, true, kLogSource); }

// Seventeen significant digits bring a double back unchanged from its text: 4.0 / 3.0 is written
// as 1.3333333333333333. The longest result has 24 characters, so the buffer has room to spare.
std::string FormatDouble(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Gives def when the key is absent or its text does not begin with a number. Text after a number
// is ignored, so "1.5x" reads as 1.5.
double RecordDouble(const TManagerSettingsRecord& r, const char* key, double def) {
  auto it = r.find(key);
  if (it == r.end()) return def;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  // strtod leaves end at the start of the text when it converted nothing, which tells a stored "0"
  // from text that holds no number; the returned 0 alone could not.
  return end == it->second.c_str() ? def : v;
}

// The by-value parameter def is both the fallback and the target: if ReadRecordValue leaves it
// alone, the caller gets its own default back. T is deduced from def, so callers name the type
// where a literal would give a different one.
template <class T>
T RecordValue(const TManagerSettingsRecord& r, const char* key, T def) {
  ReadRecordValue(r, key, def);
  return def;
}

// The kinds of the project record, in its order, with the manager's kinds they hold.
constexpr TLumaGRIDManager::TDeviceKind kRecordKinds[LumaGRIDDeviceKindCount] = {
    TLumaGRIDManager::dkObject, TLumaGRIDManager::dkMaskCoords, TLumaGRIDManager::dkModifier,
    TLumaGRIDManager::dkLight, TLumaGRIDManager::dkFog};

const char* const kKindClassNames[TLumaGRIDManager::dkKindCount] = {
    "TLumaGRID_SceneDevice",    "TLumaGRID_ObjectDevice", "TLumaGRID_MaskCoordsDevice",
    "TLumaGRID_ModifierDevice", "TLumaGRID_LightDevice",  "TLumaGRID_FogDevice"};

// The one manager, for the load-object commands' device hooks.
std::atomic<TLumaGRIDManager*> gManager{nullptr};

// Null stands for two cases, no manager being registered and an address out of range. The hooks
// below test the result, because load commands can call them at either time.
TLumaGRID_ObjectDevice* HookDevice(int32_t address) {
  TLumaGRIDManager* m = gManager.load();
  return m ? m->GetObjectDevice(address) : nullptr;
}

// The lambdas are matched to the members of the hooks structure by position, so their order must
// follow its declaration. They capture nothing and find the device again by address at each call.
const TLumaGRIDLoadObjectDeviceHooks kDeviceHooks = {
    [](int32_t address, TLumaGRIDObjectLoadObjectCommand& /*command*/, bool reload) {
      if (TLumaGRID_ObjectDevice* d = HookDevice(address)) {
        d->Changed = true;
        if (reload) d->ReloadRequested = true;
      }
    },
    // Under the store's exclusive access: no frame is between its start and end.
    [](int32_t address, TLumaGRIDObjectLoadObjectCommand* command, TKEL_StreamingMediaDataObject* /*media*/) {
      TLumaGRID_ObjectDevice* d = HookDevice(address);
      // The device may already be on another command. Then the call must leave it alone, or the
      // picture of the newer command would be reset along with the old one.
      if (d && command && d->CurrentLoadCommand() == command) {
        d->Reset(false);
        d->ReloadRequested = true;
      }
    },
    [](int32_t address) {
      if (TLumaGRID_ObjectDevice* d = HookDevice(address)) {
        d->SettingsChanged = true;
        d->ReloadRequested = true;
      }
    },
};

// A modifier's picture was prepared again or its command goes: the device takes it anew.
void ModifierImageChanged(int32_t address, TLumaGRIDModifierLoadObjectCommand& /*command*/) {
  // The pointer is loaded once, so the null test and the use below it see the same manager even if
  // gManager is cleared in between.
  TLumaGRIDManager* m = gManager.load();
  if (TLumaGRID_ModifierDevice* d = m ? m->GetModifierDevice(address) : nullptr) {
    d->ReloadRequested = true;
    d->SettingsChanged = true;
  }
}

}  // namespace

// Values are kept as text, with switches as "1" or "0". Four entries follow the output options
// (both image size limits, compression and texture size), so the options must be read before this
// is called. The same defaults stand again as fallbacks in ApplyGlobalSettingsToRenderer, apart
// from the five multi-buffer keys, and the two places have to agree.
TManagerSettingsRecord LumaGRIDGlobalDeviceDefaultSettings(const TLumaGRIDOutputOptions& o) {
  return {
      {"ExpandView", "1"},
      {"AutoCalcAspectRatio", "0"},
      {"UseShaders", "0"},
      {"CurvilinearProjection", "0"},
      {"BackbufferTextureEnabled", "0"},
      {"AspectRatio_Screen", FormatDouble(4.0 / 3.0)},
      {"AspectRatio_Project", FormatDouble(4.0 / 3.0)},
      {"NewImageMAX_Width", std::to_string(o.MaxImageWidth)},
      {"NewImageMAX_Height", std::to_string(o.MaxImageHeight)},
      {"NewImageCOMPRESSED", o.NewImageCompressed ? "1" : "0"},
      {"NewImageTouchFromOutside", "0"},
      {"DEF_ImageTextureSize", std::to_string(o.DefaultImageTextureSize)},
      {"Video_SyncToDisplayHz", "1"},
      {"Video_AutoSyncToVideo_RenderTime", "10"},
      {"Video_AutoSyncToVideo_NumVideos", "1"},
      {"Video_AutoSyncToVideo_CPUUsagePercent", "66"},
      {"Video_FPSLimiter_Enabled", "0"},
      {"Video_FPSLimiter_FPS", "30"},
      {"Video_Multibuffer_EnabledByDefault", "1"},
      {"Video_Multibuffer_TotalLength", "1000000"},
      {"Video_Multibuffer_PositionOffset", "300000"},
      {"Video_Multibuffer_FrameBlendingTechnique", "1"},
      {"Video_Multibuffer_KeepRAMFreeMB", "500"},
  };
}

// What the play status, the freeze and the frame reach of the renderer and the platform.
class TLumaGRIDManager::TRendererSide : public ILumaGRIDPlayStatusOutput, public ILumaGRIDFreezeRenderer {
 public:
  explicit TRendererSide(TLumaGRIDManager& m) : m_(m) {}
  // The pointer is fetched at each call and tested by the callers, because this object is built in
  // the manager's initializer list, before the renderer exists.
  TKEL_D3D_Renderer* R() const { return m_.renderer_.get(); }

  // ---- Play status ----
  bool IsFullscreen() override { return m_.fullscreen_.load(); }
  bool IsScreenEnabled() override { return m_.enabled_.load(); }
  void InhibitScreenSaver() override { Inhibit(true); }
  void RestoreScreenSaver() override { Inhibit(false); }
  void SetVideoSyncHoldOffTick(uint32_t tick) override {
    if (R()) R()->FVideoSyncUntil = tick;
  }
  // A freeze that is active in a mode other than fmWaitWhileBusy counts as none here, and so does
  // a missing renderer.
  bool IsFreezeActiveInMode0() override {
    return R() && R()->FFreeze.FreezeActive.load() && R()->FFreeze.FreezeMode.load() == fmWaitWhileBusy;
  }
  // The fade length is taken from the options at the moment of the call, so a changed option
  // applies from the next reactivation on.
  void ReactivateFreezeInMode1() override {
    if (R()) R()->ActivateFreezeScreen(0, m_.options_.GlobalFreezeScreenFadeDurationMS, fmStandThenFade);
  }
  void SetStatusText(const std::string& text) override {
    // The play status's text; the frame's own text (busy, loading) goes to the loading line.
    if (R()) R()->SetTransportText(text);
  }
  bool IsFrameExactMode() override { return R() && R()->IsFrameExactMode(); }
  uint32_t MasterTickMS() override { return GetMasterTickMS(); }

  // ---- Freeze ----
  void ActivateFreezeScreen(int32_t timeOutMS, int32_t fadeMS, int32_t mode) override {
    if (R()) R()->ActivateFreezeScreen(timeOutMS, fadeMS, mode);
  }
  void ReleaseFreezeScreen(int32_t fadeMS, int32_t mode) override {
    if (R()) R()->ReleaseFreezeScreen(fadeMS, mode);
  }


 private:
  // A callback supplied by the environment replaces the platform call completely; the two are not
  // combined.
  void Inhibit(bool on) {
    if (m_.environment_.InhibitScreenSaver) {
      m_.environment_.InhibitScreenSaver(on);
      return;
    }
    platform::SetScreenSaverInhibited(on, [](const std::string& text) { Log(text); });
  }

  TLumaGRIDManager& m_;
};

// What the frame reaches of the renderer (render thread).
class TLumaGRIDManager::TFrameSide : public ILumaGRIDFrameOutput, public IKEL_ImageDrawDevices {
 public:
  explicit TFrameSide(TLumaGRIDManager& m) : m_(m) {}
  TKEL_D3D_Renderer* R() const { return m_.renderer_.get(); }

  // The frame's own line (busy, loading); the play status has the transport line.
  std::string StatusText() override { return text_; }
  // The text is compared with the one last set, so a frame that reports the same line on each pass
  // does not trouble the renderer again.
  void SetStatusText(const std::string& text) override {
    if (text == text_) return;
    text_ = text;
    if (R()) R()->SetLoadingText(text);
  }
  bool DisplayPlayStatus() override { return m_.playStatus_.DisplayPlayStatus(); }
  // Without a renderer head 0 is assumed. An empty list matches no head, so a caller that means
  // "all heads" has to handle that itself.
  bool IsCurrentHeadInList(const std::vector<int32_t>& heads) override {
    const int32_t head = R() ? R()->CurrentHead : 0;
    return std::find(heads.begin(), heads.end(), head) != heads.end();
  }
  void DrawDevice(TLumaGRID_ObjectDevice& device) override {
    // The count orders no other memory, so a relaxed increment is enough.
    drawn_.fetch_add(1, std::memory_order_relaxed);
    device.Draw();
  }
  bool IsObjectLoaderSuspended() override { return R() && R()->IsObjectLoaderSuspended(); }
  // Copies the global device's background and motion blur to the renderer. A disabled device is
  // passed over unless an evaluation was forced, and the renderer then keeps the values it was
  // given last.
  void EvaluateGlobalDevice(TCommandListmanager* store, int64_t time) override {
    TLumaGRID_GlobalDevice& g = *m_.global_;
    if (!g.Enabled() && !g.ForceEvaluate.load()) return;
    g.EvaluateAtTime(store, time);
    const TLumaGRID_GlobalDevice::TValues& v = g.Values();
    // The evaluation above has run by now even without a renderer; only the copying is left out.
    if (!R()) return;
    // Colour and alpha are separate values in the device but share one four-part array in the
    // renderer, with alpha at index 3.
    for (size_t i = 0; i < 3; ++i) R()->BackgroundColor[i] = v.BackgroundColor[i];
    R()->BackgroundColor[3] = v.BackgroundAlpha;
    R()->BackbufferMotionBlur = v.MotionBlurFactor;
  }

  // ---- The devices the images look up (render thread) ----
  TKEL_LightDeviceStatus* GetLightDevice(int32_t address) override {
    TLumaGRID_LightDevice* d = m_.GetLightDevice(address);
    if (!d) return nullptr;
    // The switch belongs to the device, not to its values, so it is copied at each lookup.
    // Otherwise an image would go on using a light that has since been turned off. The returned
    // pointer leads into the device and is valid as long as the device lives.
    d->Values().Enabled = d->Enabled();
    return &d->Values();
  }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t address) override {
    TLumaGRID_FogDevice* d = m_.GetFogDevice(address);
    if (!d) return nullptr;
    // Copied at each lookup for the same reason as with the light.
    d->Values().Enabled = d->Enabled();
    return &d->Values();
  }
  const TMatrix4* GetObjectWorld(int32_t address) override {
    TLumaGRID_ObjectDevice* d = m_.GetObjectDevice(address);
    return d ? &d->Geometry().World : nullptr;
  }
  // Either newly evaluated values or a changed parameter status counts as a change. An unknown
  // address reports none.
  bool ObjectStatusChanged(int32_t address) override {
    TLumaGRID_ObjectDevice* d = m_.GetObjectDevice(address);
    return d && (d->ValuesChanged() || d->Parameters().StatusChanged);
  }
  TKEL_Camera* GetSceneCamera(int32_t address) override {
    TLumaGRID_SceneDevice* d = m_.GetSceneDevice(address);
    return d ? &d->Camera() : nullptr;
  }
  TKEL_D3D_Image* GetObjectImage(int32_t address) override {
    TLumaGRID_ObjectDevice* d = m_.GetObjectDevice(address);
    return d ? &d->Drawer().Image() : nullptr;
  }
  TKEL_ModifierDeviceStatus* GetModifierDevice(int32_t address) override {
    TLumaGRID_ModifierDevice* d = m_.GetModifierDevice(address);
    return d ? &d->Status() : nullptr;
  }
  // Addresses start at 0, so -1 for "nothing selected" cannot be mistaken for a device.
  int32_t ActualObjectAddress() override {
    TLumaGRID_ObjectDevice* d = m_.selected_.load();
    return d ? d->Address() : -1;
  }
  // The selected light is held by the light device class itself, unlike the selected object, which
  // the manager keeps in selected_.
  int32_t SelectedLightAddress() override {
    TLumaGRID_LightDevice* d = TLumaGRID_LightDevice::Selected();
    return d ? d->Address() : -1;
  }

 private:
  TLumaGRIDManager& m_;
  std::string text_;
  std::atomic<uint64_t> drawn_{0};
};

// ---------------------------------------------------------------------------------------
// Construction

TLumaGRIDManager::TLumaGRIDManager(TLumaGRIDManagerEnvironment environment)
    : environment_(std::move(environment)),
      side_(std::make_unique<TRendererSide>(*this)),
      frameSide_(std::make_unique<TFrameSide>(*this)),
      playStatus_(*side_),
      freeze_(options_, playStatus_, *side_) {
  // 3., 4.
  if (!environment_.Access) environment_.Access = [] { return SyncThreadAccessManager.get(); };
  if (!environment_.Store) environment_.Store = [] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    return engine ? engine->ActiveStore() : nullptr;
  };
  access_ = std::make_unique<TLumaGRIDSyncFrameAccess>(environment_.Access);
  // The cycle works on the frame side and the access object, so both are made first. Its time
  // comes from the play status and its store from the environment.
  cycle_ = std::make_unique<TLumaGRIDFrameCycle>(*frameSide_, *access_, environment_.Store,
                                                 [this] { return playStatus_.GetShowTime(); });
  // 5.
  global_ = std::make_unique<TLumaGRID_GlobalDevice>();
  // 6.
  options_.UseMultithreading = ReadGlobalBool(LumaGRIDManagerSection, "UseMultithreading", true);
  // 7.
  renderer_ = std::make_unique<TKEL_D3D_Renderer>(environment_.Renderer);
  renderer_->LumaGRID = this;
  // The three callbacks capture this and go through cycle_, so the destructor clears them before
  // the cycle is destroyed.
  renderer_->OnPreFrame = [this](void*) { cycle_->PrepareFrame(); };
  renderer_->OnDrawObjects = [this](void*) { cycle_->DrawObjects(); };
  renderer_->OnPostFrame = [this](void*) { cycle_->FinishFrame(); };
  // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of 1. One
  // processor is left for the render thread: 8 processors give 7 helpers, 1 gives none.
  const int32_t processors = int32_t(std::max(1u, std::thread::hardware_concurrency()));
  renderer_->SetRenderHelperThreadCount(options_.UseMultithreading ? processors - 1 : 0);
  // 8.
  for (int32_t a = 0; a < AddressCount; ++a) {
    // Renderer and cycle have to exist by now, since the device is built on both. It also receives
    // two markers of its own address, one for loading and one for values.
    objects_[size_t(a)] = std::make_unique<TLumaGRID_ObjectDevice>(
        renderer_.get(), *cycle_, a, [this](TCustom_Device& d) { OnObjectSelected(d); }, cycle_->LoadMarker(a),
        cycle_->ValuesMarker(a));
    // The cycle gets a plain pointer; ownership stays in objects_.
    cycle_->SetObjectDevice(a, objects_[size_t(a)].get());
  }
  for (int32_t a = 0; a < AddressCount; ++a) {
    // The address of actualScene_ is passed, not its value, because the actual scene can be chosen
    // only after this loop has made the scenes.
    TLumaGRIDAddressDeviceSet d = MakeLumaGRIDAddressDevices(*cycle_, a, renderer_.get(), &actualScene_);
    // The set is spread out by kind. Object devices are not put into simple_, so a lookup for
    // dkObject has to go to objects_, as GetDevice does.
    simple_[dkScene][size_t(a)] = std::move(d.Scene);
    simple_[dkMaskCoords][size_t(a)] = std::move(d.MaskCoords);
    simple_[dkModifier][size_t(a)] = std::move(d.Modifier);
    simple_[dkLight][size_t(a)] = std::move(d.Light);
    simple_[dkFog][size_t(a)] = std::move(d.Fog);
  }
  actualScene_ = GetSceneDevice(0);
  renderer_->ImageDrawDevices = frameSide_.get();
  // Stored before the hooks are installed, so a hook that fires at once finds a manager whose
  // devices are complete. The destructor undoes this in the opposite order.
  gManager = this;
  SetLumaGRIDLoadObjectDeviceHooks(kDeviceHooks);
  TLumaGRIDModifierLoadObjectCommand::SetModifierImageChangedHook(ModifierImageChanged);
  // 9., 10.
  const int32_t version = environment_.StoredProgramVersion
                              ? environment_.StoredProgramVersion()
                              : ReadGlobalInteger("Global Settings", "Program-Version", 0);
  // The helper threads were already counted from this flag. Holding it across the reading of the
  // options keeps the flag and the thread count in step.
  const bool multithreading = options_.UseMultithreading;
  ReadLumaGRIDOutputOptions(options_, version);
  options_.UseMultithreading = multithreading;
  playStatus_.SetDisplayPlayStatus(options_.DisplayPlayStatus);
  // The defaults contain image sizes from the options, so they are built after the options have
  // been read.
  global_->Settings = LumaGRIDGlobalDeviceDefaultSettings(options_);
  // With a renderer the new settings take its multi-buffer values, not the table's (whose
  // 100 ms would make every buffer on the global settings a few frames long).
  TManagerSettingsRecord& g = global_->Settings;
  g["Video_Multibuffer_EnabledByDefault"] = renderer_->FVideoMultibufferEnabledByDefault.load() ? "1" : "0";
  g["Video_Multibuffer_TotalLength"] = std::to_string(renderer_->FVideoMultibufferTotalLength.load());
  g["Video_Multibuffer_PositionOffset"] = std::to_string(renderer_->FVideoMultibufferPositionOffset.load());
  g["Video_Multibuffer_FrameBlendingTechnique"] = std::to_string(renderer_->FVideoMultibufferFrameBlendingTechnique.load());
  g["Video_Multibuffer_KeepRAMFreeMB"] = std::to_string(renderer_->FVideoMultibufferKeepRAMFreeMB.load());
  ApplyOptionsToRenderer();
}

// Takes the output down in steps that depend on each other: hooks first, so that a late load
// command finds no device, then the screen and the window, then drawing and callbacks, and last
// the devices and the renderer.
TLumaGRIDManager::~TLumaGRIDManager() {
  // Runs first, while the devices, the renderer and the window can still be used.
  if (OnBeforeDestroy) OnBeforeDestroy();
  SetLumaGRIDLoadObjectDeviceHooks({});
  TLumaGRIDModifierLoadObjectCommand::SetModifierImageChangedHook(nullptr);
  gManager = nullptr;
  // Must be set before SetScreenEnabled, which then neither logs nor initializes anything, and it
  // makes SetFullscreen and QueryDeviceProperties return at once.
  shuttingDown_ = true;
  SetScreenEnabled(false);
  if (window_) window_->OutputGone();
  SetOutputWindow(nullptr);
  // No frame runs from here on; the images leave the loader's list as their devices go.
  // (Locking the rendering here could wait for ever: at program end the loader no longer
  // answers once the engine is gone.)
  renderer_->SetRenderLoopActive(false);
  cycle_->SetDrawingEnabled(false);
  // The callbacks and back pointers lead into this manager and its frame side, so they are taken
  // away while their targets still exist.
  renderer_->OnPreFrame = nullptr;
  renderer_->OnDrawObjects = nullptr;
  renderer_->OnPostFrame = nullptr;
  renderer_->LumaGRID = nullptr;
  renderer_->ImageDrawDevices = nullptr;
  // Both pointers refer to devices freed just below and would be left dangling.
  selected_ = nullptr;
  actualScene_ = nullptr;
  global_.reset();
  for (auto& d : objects_) d.reset();
  for (auto& kind : simple_)
    for (auto& d : kind) d.reset();
  // The devices were built with a plain pointer to the renderer, so it has to outlive them.
  renderer_.reset();
}

// Copies the options one way into the renderer, at the end of construction. Adapter, fullscreen
// mode and multisampling are not part of it; StartOutput passes those on just before it switches
// the screen on.
void TLumaGRIDManager::ApplyOptionsToRenderer() {
  TKEL_D3D_Renderer& r = *renderer_;
  const TLumaGRIDOutputOptions& o = options_;
  r.SetUseDirect3DEx(o.UseDirect3DEx);
  r.SetHideMouseInFullscreen(o.HideMouseInFullscreen);
  r.SetVSync(o.VSync);
  r.SetSyncToRasterStatus(o.SyncToRasterStatus);
  r.FSyncToRasterStatusOffset = o.SyncToRasterStatusOffset;
  // ApplyGlobalSettingsToRenderer later replaces this factor by 0 or -1, depending on
  // Video_SyncToDisplayHz.
  r.SetRasterEventAtFactor(float(o.RasterEventAtFactor));
  r.SetFullscreenBrightness(o.FullscreenBrightness);
  r.SetStretchOutputToScreen(o.StretchOutputToScreen);
  r.SetWindowedMultihead(o.WindowedMultihead);
  r.SetSoftedgeCorrectionOffsetEdges(o.SoftedgeCorrectionOffsetEdges);
  r.SetSoftedgeCorrectionOffsetCenterBrightness(o.SoftedgeCorrectionOffsetCenterBrightness);
  r.NoBordersIfMaximized = o.NoBordersIfMaximized;
  r.ShowMultiheadBordersInWindowedMode = o.ShowMultiheadBordersInWindowedMode;
  r.SetBlackScreenFadeDuration(o.BlendOutDurationDefault);
  r.SetForceSoftwareVertexProcessing(o.ForceSoftwareVertexProcessing);
  r.FAutoSelectAdapterInWindowedMode = o.AutoSelectAdapterInWindowedMode;
  r.SetClipOutputToDevice(o.ClipOutputToDevice);
  r.SetTripleBuffering(o.TripleBuffering);
  r.SetRenderPriority(o.RenderPriority);
  r.SetObjectLoaderPriority(o.ObjectLoaderPriority);
  r.SetRenderSleepTimeMaxWFG(o.RenderSleepTimeMaxWFG);
  r.SetD3DMultihead(o.UseMultihead);
  r.SetRenderFPSLimitEnabled(o.RenderFPSLimitEnable);
  r.SetRenderFPSLimit(o.RenderFPSLimit);
  r.SetDisableDriverManagementEx(o.UseDisableDriverManagementEx);
  r.SetBigBackbuffer(o.UseFullDesktopSizedBackbuffer);
  r.SetUseTextureCaching(o.UseTextureCaching);
  // The position in TextureFormats decides the use, from 0 for RGB to 6 for render targets, so the
  // order of the list must not change.
  r.SetTexFmtRGB(uint32_t(o.TextureFormats[0]));
  r.SetTexFmtARGB(uint32_t(o.TextureFormats[1]));
  r.SetTexFmtBump(uint32_t(o.TextureFormats[2]));
  r.SetTexFmtBumpLuminance(uint32_t(o.TextureFormats[3]));
  r.SetTexFmtRGBCompressed(uint32_t(o.TextureFormats[4]));
  r.SetTexFmtARGBCompressed(uint32_t(o.TextureFormats[5]));
  r.SetTexFmtRenderTargets(uint32_t(o.TextureFormats[6]));
  // The global warp of the single output is kept in this section; the name first, so that
  // switching it on looks up that warp.
  r.FWarpManager.SetGlobalWarpName(o.GlobalWarpName);
  r.FWarpManager.SetGlobalWarpEnabled(o.GlobalWarpEnabled);
  // From here on the preset manager holds the current list, and SaveSettings copies it back into
  // the options.
  r.FPresetManager.SetHeadsToShowCount(o.HeadsToShowCount);
  for (size_t h = 0; h < o.HeadToShow.size(); ++h)
    r.FPresetManager.SetHeadToShow(static_cast<int32_t>(h), o.HeadToShow[h]);
}

// ---------------------------------------------------------------------------------------
// Output

void TLumaGRIDManager::StartOutput() {
  // The exchange lets the first call through and turns later ones away, even when two threads call
  // at the same time.
  if (outputStarted_.exchange(true)) return;
  screenSwitching_ = false;
  ReadLumaGRIDStartOptions(options_);
  TKEL_D3D_Renderer& r = *renderer_;
  // Adapter, mode and multisampling have to be with the renderer before SetScreenEnabled
  // initializes it.
  r.SetDirect3DDeviceIndex(options_.Direct3DDeviceIndex);
  r.SetFullscreenModeWidth(options_.FullscreenModeWidth);
  r.SetFullscreenModeHeight(options_.FullscreenModeHeight);
  r.SetFullscreenModeFormat(uint32_t(options_.FullscreenModeFormat));
  r.SetFullscreenModeRefreshRate(options_.FullscreenModeRefreshRate);
  r.SetChangeFullscreenRefreshRate(options_.ChangeFullscreenRefreshRate);
  r.SetMultisamplingType(options_.MultisamplingType);
  r.SetMultisamplingQuality(options_.MultisamplingQuality);
  // The mode is set while the screen is still off, so the renderer starts directly in it; with the
  // screen on, the switch would cost a further initialization.
  SetFullscreen(options_.Fullscreen);
  SetScreenEnabled(options_.Enabled);
}

// Switches the output on or off. The renderer's own state decides the result, so enabled_ may
// still be false after a request to switch on. A call made while a switch is running is ignored.
void TLumaGRIDManager::SetScreenEnabled(bool value) {
  // 1.
  if (value == enabled_.load() || screenSwitching_) return;
  screenSwitching_ = true;
  // Clears the flag on each way out, exceptions included; a flag left set would block later
  // switches.
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{screenSwitching_};
  // 2.
  if (!shuttingDown_) Log(value ? "Initializing Screen..." : "Disabling Screen...");
  // 3.
  TKEL_D3D_Renderer& r = *renderer_;
  // The renderer is reset in both directions. The first two arguments are true when switching off
  // or shutting down and false ahead of a new start.
  r.Renderer_Reset(!value || shuttingDown_, !value || shuttingDown_, false);
  if (value && !shuttingDown_) {
    // 4.
    enabled_ = false;
    if (window_) window_->RunPeriodicUpdate();
    // Without a window SetFullscreen changes only the flags, so the renderer may learn of the mode
    // for the first time here.
    r.SetFullscreen(fullscreen_.load());
    r.Renderer_Initialize();
    enabled_ = r.IsInitialized();
    // A failed fullscreen start drops back to windowed mode in the flags and tells the window, but
    // the screen stays off. The next request to switch on then tries windowed mode. A failed
    // windowed start leaves the mode as it was.
    if (!enabled_.load() && fullscreen_.load()) {
      fullscreen_ = false;
      options_.Fullscreen = false;
      if (window_) window_->FullscreenFailed();
    }
    // The loop runs only for a renderer that did initialize, and not while QueryDeviceProperties
    // is using the device.
    r.SetRenderLoopActive(enabled_.load() && !adapterQuery_);
  } else {
    // 5.
    r.SetRenderLoopActive(false);
    enabled_ = r.IsInitialized();
  }
  // 6.
  if (!shuttingDown_) Log(value ? (enabled_ ? "Initializing Screen OK" : "Initializing Screen failed") : "Disabling Screen OK");
  // 7.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // After a start the objects and modifiers are asked to load again. Before the engine has started
  // no such request is made.
  if (enabled_.load() && engine && engine->EngineStarted()) ReloadAllObjects();
}

// Switches between window and fullscreen. With a window, the change of the flags, the window and
// the device happens under one rendering lock, and the device is initialized again only if the
// screen was on.
void TLumaGRIDManager::SetFullscreen(bool on) {
  if (on == fullscreen_.load() || fullscreenSwitching_ || shuttingDown_) return;
  if (!window_) {
    // Without an output window only the flags change; the next enabling starts in it.
    fullscreen_ = on;
    options_.Fullscreen = on;
    return;
  }
  // 1.
  fullscreenSwitching_ = true;
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{fullscreenSwitching_};
  // 2.
  if (OnBeforeFullscreenChange) OnBeforeFullscreenChange();
  // Taken before the steps below, because it decides both the early reset and the new
  // initialization at the end.
  const bool wasEnabled = enabled_.load();
  window_->BeforeFullscreenSwitch();
  TKEL_D3D_Renderer& r = *renderer_;
  // 3.
  if (options_.UseMultihead && wasEnabled) r.Renderer_Reset(true, false, false);
  // 4.
  TProgramBusyScope busy;
  // Held until the window has changed and the device was initialized again, so no frame is drawn
  // into an output that is between the two modes.
  r.LockRendering();
  // The flags change before the window does, so code called during the window's switch already
  // sees the new mode.
  fullscreen_ = on;
  options_.Fullscreen = on;
  r.SetFullscreen(on);
  // 5. and 6.
  if (on)
    window_->EnterFullscreen();
  else
    window_->LeaveFullscreen();
  // 7.
  if (wasEnabled && !shuttingDown_)
    r.ForceReInit(on ? "lumaGRID manager: Switching to fullscreen mode" : "lumaGRID manager: Switching to windowed mode");
  // 8.
  r.UnlockRendering();
}

// The window is not owned. It has to stay alive until another one, or null, is set here; null also
// takes the control away from the renderer.
void TLumaGRIDManager::SetOutputWindow(ILumaGRIDOutputWindow* window) {
  window_ = window;
  renderer_->SetOutputControl(window ? &window->RendererWindow() : nullptr);
}

// Initializes the renderer once in the asked mode, resets it again, and then returns to the
// earlier mode. Nothing happens without a window, during another query or at shutdown.
void TLumaGRIDManager::QueryDeviceProperties(bool fullscreen) {
  if (!window_ || adapterQuery_ || shuttingDown_) return;
  TProgramBusyScope busy;
  Log("Getting Direct3D9 device properties...");
  const bool wasEnabled = enabled_.load();
  const bool wasFullscreen = fullscreen_.load();
  TKEL_D3D_Renderer& r = *renderer_;
  // Turns away a nested query and keeps SetScreenEnabled from starting the render loop in the
  // meantime.
  adapterQuery_ = true;
  // A running loop must not draw while the device is made and dropped under it.
  r.LockRendering();
  r.SetOutputControl(&window_->RendererWindow());
  r.SetFullscreen(fullscreen);
  r.Renderer_Initialize();
  r.Renderer_Reset(false, false, false);
  adapterQuery_ = false;
  // Only the renderer's mode was changed for the query; fullscreen_ stayed as it was, so there are
  // no flags to restore.
  r.SetFullscreen(wasFullscreen);
  if (wasEnabled) r.ForceReInit("Forced by adapter enumeration");
  r.UnlockRendering();
  Log("Direct3D9 device properties OK");
}

void TLumaGRIDManager::ReInitialize() {
  if (!enabled_.load()) return;
  renderer_->Renderer_Reset(true, false, false);
  renderer_->ForceReInit("lumaGRID manager: ReInitialize");
}

void TLumaGRIDManager::ToggleBlackScreen() { renderer_->SetBlackScreen(!renderer_->FBlack.BlackScreenOn.load()); }

// The value is read back from the renderer, so the options store what it accepted and not merely
// what was asked for.
void TLumaGRIDManager::SetFullscreenBrightness(int32_t value) {
  renderer_->SetFullscreenBrightness(value);
  options_.FullscreenBrightness = renderer_->GetFullscreenBrightness();
}

bool TLumaGRIDManager::IsServerPreview() const {
  return renderer_->MoxNetServer && renderer_->MoxNetServer->IsLocalScreenPreviewMode();
}

void TLumaGRIDManager::ToggleWindowedMultihead() {
  if (IsServerPreview()) return;
  options_.WindowedMultihead = !options_.WindowedMultihead;
  renderer_->SetWindowedMultihead(options_.WindowedMultihead);
}

void TLumaGRIDManager::SetUseMultihead(bool on) {
  options_.UseMultihead = on;
  renderer_->SetD3DMultihead(on);
}

void TLumaGRIDManager::SetNoBordersIfMaximized(bool on) {
  options_.NoBordersIfMaximized = on;
  renderer_->NoBordersIfMaximized = on;
}

void TLumaGRIDManager::SetStretchOutputToScreen(bool on) {
  options_.StretchOutputToScreen = on;
  renderer_->SetStretchOutputToScreen(on);
}

// Read back after setting, like the fullscreen brightness, and so is the centre brightness below.
void TLumaGRIDManager::SetSoftedgeCorrectionOffsetEdges(double value) {
  renderer_->SetSoftedgeCorrectionOffsetEdges(value);
  options_.SoftedgeCorrectionOffsetEdges = renderer_->GetSoftedgeCorrectionOffsetEdges();
}

void TLumaGRIDManager::SetSoftedgeCorrectionOffsetCenterBrightness(int32_t value) {
  renderer_->SetSoftedgeCorrectionOffsetCenterBrightness(value);
  options_.SoftedgeCorrectionOffsetCenterBrightness = renderer_->GetSoftedgeCorrectionOffsetCenterBrightness();
}

// Joins "Screenshot", the name of the open project if there is one, and date and time. A dot or
// colon in the time would not suit a file name, so 14:07:09 becomes 14_07_09.
std::filesystem::path TLumaGRIDManager::DefaultScreenshotFileName() const {
  std::string name = "Screenshot";
  const std::filesystem::path project = environment_.OpenProjectFile ? environment_.OpenProjectFile() : std::filesystem::path();
  if (!project.empty()) name += " " + project.stem().string();
  std::string when;
  if (environment_.ScreenshotDateTime) {
    when = environment_.ScreenshotDateTime();
  } else {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    when = (locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), QLocale::LongFormat))
               .toStdString();
  }
  std::replace(when.begin(), when.end(), '.', '_');
  std::replace(when.begin(), when.end(), ':', '_');
  // A date with other separators ("/") must still give a file in the folder.
  return ScreenshotsPath / (MakeValidFileName(name + " " + when) + ".bmp");
}

// Expects RGBA rows without padding and writes either JPG or BMP. A name with another extension
// gets .bmp in its place, so "a.png" is saved as "a.bmp". The result is false for bad sizes and
// for a failed save.
bool WriteScreenshotFile(const std::filesystem::path& fileName, const std::vector<uint8_t>& rgba, int32_t width,
                         int32_t height) {
  // The factors are widened before multiplying, so large sizes do not overflow 32 bits. A frame of
  // 1920 x 1080 needs 8,294,400 bytes; a longer buffer is accepted and its rest ignored.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return false;
  // The inner QImage only refers to the caller's buffer. The conversion makes an image with its
  // own memory and drops the alpha channel.
  const QImage frame =
      QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB888);
  std::string extension = fileName.extension().string();
  // Lower case makes ".JPG" count as well. The parameter is an unsigned char because tolower is
  // undefined for negative values, which a plain char can have.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  // This rfind is a test for the beginning of the text, so an extension that merely starts with
  // ".jpg" also selects JPG, while ".jpeg" does not and ends up as BMP.
  if (extension.rfind(".jpg", 0) == 0) return frame.save(QString::fromStdString(fileName.string()), "JPG");
  std::filesystem::path bmp = fileName;
  bmp.replace_extension(".bmp");
  return frame.save(QString::fromStdString(bmp.string()), "BMP");
}

// Saves the next finished frame and reports whether the file was written. Failures are kept in
// taken and written instead of returning early, so frame-exact mode is left again in those cases
// too. An empty name selects the default one.
bool TLumaGRIDManager::TakeScreenshot(const std::filesystem::path& fileName) {
  TKEL_D3D_Renderer& r = *renderer_;
  if (!window_ || !enabled_.load()) return false;
  // 1.
  r.SetFrameExactMode(true);
  // Clears the signal of an earlier frame, which would otherwise end the wait below at once and
  // deliver an old picture.
  r.ResetFrameDoneEvent();
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  // The frame is read only if the wait succeeded; after a time-out the buffer stays empty and no
  // file is written.
  const bool taken = r.WaitForRenderedFrame(3000, false) && r.ReadPresentedFrame(rgba, width, height);
  // 2. to 4.
  const bool written = taken && WriteScreenshotFile(fileName.empty() ? DefaultScreenshotFileName() : fileName, rgba,
                                                    width, height);
  // 5.
  r.TriggerNextFrame();
  r.SetFrameExactMode(false);
  return written;
}

void TLumaGRIDManager::RestoreMinimizedOutput() {
  if (window_) window_->RestoreMinimized();
}

bool TLumaGRIDManager::IsWindowOverOutput(const QRect& bounds) const {
  return window_ && enabled_.load() && bounds.intersects(window_->WindowBounds());
}

// Reads the frame presented last without waiting for a new one, unlike TakeScreenshot. When the
// output is not ready, the caller's variables stay untouched.
bool TLumaGRIDManager::CaptureFrame(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) {
  TKEL_D3D_Renderer& r = *renderer_;
  if (!window_ || !enabled_.load() || !r.IsInitialized() || !r.RenderingAllowed()) return false;
  return r.ReadPresentedFrame(rgba, width, height);
}

// Does more than save: afterwards it unloads the objects, leaves fullscreen, switches the screen
// off and stops the drawing of the devices. It therefore belongs at the end of the output's use.
void TLumaGRIDManager::SaveSettings() {
  // 1.
  options_.Enabled = enabled_.load();
  options_.Fullscreen = fullscreen_.load();
  options_.DisplayPlayStatus = playStatus_.DisplayPlayStatus();
  // The heads-to-show dialog edits the preset manager's list, not these options.
  const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets = renderer_->FPresetManager;
  options_.HeadsToShowCount = presets.HeadsToShowCount();
  // Sized to the current count, so entries of a formerly longer list are not written again.
  options_.HeadToShow.resize(static_cast<size_t>(options_.HeadsToShowCount));
  for (size_t h = 0; h < options_.HeadToShow.size(); ++h)
    options_.HeadToShow[h] = presets.GetHeadToShow(static_cast<int32_t>(h));
  // Written before the output is stopped. SetFullscreen(false) below also clears the option, so
  // saving later would lose the fullscreen mode for the next start.
  WriteLumaGRIDOutputOptions(options_);
  // 2.
  if (enabled_.load()) {
    UnloadAllObjects();
    if (fullscreen_.load()) SetFullscreen(false);
    SetScreenEnabled(false);
  }
  // 3. No frame draws the devices any more (one atomic switch the frame reads each pass).
  cycle_->SetDrawingEnabled(false);
}

void TLumaGRIDManager::SetDisplayPlayStatus(bool on) {
  options_.DisplayPlayStatus = on;
  playStatus_.SetDisplayPlayStatus(on);
}

// Applies to the running renderer and is stored at once, not first in SaveSettings. The thread
// count follows the same rule as in the constructor, and both places must agree.
void TLumaGRIDManager::SetUseMultithreading(bool on) {
  if (on == options_.UseMultithreading) return;
  options_.UseMultithreading = on;
  WriteLumaGRIDMultithreading(on);
  const int32_t processors = int32_t(std::max(1u, std::thread::hardware_concurrency()));
  renderer_->SetRenderHelperThreadCount(on ? processors - 1 : 0);
}

void TLumaGRIDManager::IdleUpdate(uint32_t /*nowMs*/) {
  renderer_->IdleAction(nullptr);
  if (enabled_.load() && GlobalImageDateiManager) GlobalImageDateiManager->ScanForUnusedImages();
}

bool TLumaGRIDManager::IsLoadingObjects(uint32_t /*nowMs*/, uint32_t windowMs) {
  return renderer_->IsLoadingObjects(windowMs);
}

// Only raises the renderer's flag. In fullscreen mode the request is dropped.
void TLumaGRIDManager::RecalculateOutputLayout() {
  if (!fullscreen_.load()) renderer_->FLayoutDirty = true;
}

void TLumaGRIDManager::LoadAllShaderEffects() { renderer_->EffectManager().LoadAll(); }

// ---------------------------------------------------------------------------------------
// Objects

void TLumaGRIDManager::ReloadAllObjects() {
  if (!enabled_.load()) return;
  // The loader is held while the flags are raised, so it does not start on the first devices
  // before the last ones have their request.
  renderer_->SuspendObjectLoader(true);
  for (auto& d : objects_) d->ReloadRequested = true;
  for (auto& d : simple_[dkModifier]) d->ReloadRequested = true;
  renderer_->SuspendObjectLoader(false);
}

// Asks for a reload only where the current command uses the file; a device without a command is
// passed over.
void TLumaGRIDManager::ReloadObjectsUsingFile(const std::string& fileName) {
  for (auto& d : objects_) {
    TLumaGRIDObjectLoadObjectCommand* command = d->CurrentLoadCommand();
    if (command && command->UsesFile(fileName)) d->ReloadRequested = true;
  }
}

void TLumaGRIDManager::UnloadAllObjects() {
  for (auto& d : objects_) d->ClearImageContent();
  // The loop stays within the addresses and the constructor made a modifier for each, so the
  // lookup cannot give null. Other loops over AddressCount rely on the same.
  for (int32_t a = 0; a < AddressCount; ++a) GetModifierDevice(a)->Image().ClearContent();
  renderer_->UnloadAllObjects();
}

void TLumaGRIDManager::OutputUpdateEnded(int64_t position) {
  if (!enabled_.load()) return;
  // Fetched once, so the devices all search the same store during this update.
  TCommandListmanager* store = environment_.Store();
  // Held over both loops, so no frame sees some devices on their new commands and others still on
  // the old ones.
  renderer_->LockRendering();
  // Every device finds its command again; an image whose content did not change keeps it.
  for (auto& d : objects_) {
    d->UpdateLoadObject(store, true, position);
    TLumaGRIDObjectImage& image = d->Image();
    // A request raised by the update above is withdrawn if the image is loaded and already shows
    // the wanted content. Without this an edit elsewhere in the project would load unchanged
    // pictures again.
    if (image.Loaded.load() && image.WantedContent() == image.LoadedContent()) image.CancelLoadRequest();
    // Raised even when the image stays, because the command's other values may differ.
    d->Changed = true;
  }
  // The modifiers take their pictures without asking the loader; an unchanged one stays.
  for (int32_t a = 0; a < AddressCount; ++a) {
    TLumaGRID_ModifierDevice& m = *GetModifierDevice(a);
    m.ReloadRequested = true;
    m.UpdateLoadObject(store, true, position);
    if (m.Image().WantedBitmap() == m.Image().LoadedBitmap()) m.Image().CancelLoadRequest();
  }
  renderer_->UnlockRendering();
}

// Clears a modifier's picture and asks for it again while the scene is locked. False means an
// unknown address or a lock not gained in time, and then nothing was changed.
bool TLumaGRIDManager::ReloadModifierImage(int32_t address, uint32_t timeoutMs) {
  TLumaGRID_ModifierDevice* modifier = GetModifierDevice(address);
  if (!modifier || !renderer_->LockScene(timeoutMs)) return false;
  const bool wasEnabled = modifier->Enabled();
  // However the steps end, the device gets its state back and the scene is let go.
  struct TRestore {
    TLumaGRID_ModifierDevice* Device;
    bool Enabled;
    TKEL_D3D_Renderer& Renderer;
    // Restores the switch before unlocking, so nobody who waits for the scene finds the modifier
    // turned off by accident.
    ~TRestore() {
      if (Device->Enabled() != Enabled) Device->SetEnabled(Enabled);
      Renderer.UnlockScene();
    }
  } restore{modifier, wasEnabled, *renderer_};
  modifier->SetEnabled(false);
  modifier->Image().ClearContent();
  modifier->ForceEvaluate = true;
  modifier->ReloadRequested = true;
  modifier->Changed = true;
  // The object at the same address is told to refresh its geometry and fade as well.
  if (TLumaGRID_ObjectDevice* object = GetObjectDevice(address)) {
    object->GeometryRefresh = true;
    object->FadeRefresh = true;
  }
  // On the normal way out the state is restored here; the destructor then finds it equal and only
  // unlocks the scene.
  modifier->SetEnabled(wasEnabled);
  return true;
}

// Appends to the list without clearing it. Devices without a command are left out, so an entry's
// position says nothing about its address.
void TLumaGRIDManager::GetCurrentLoadObjectCommands(std::vector<TCustomCommand*>& commands) {
  for (auto& d : objects_)
    if (TLumaGRIDObjectLoadObjectCommand* c = d->CurrentLoadCommand()) commands.push_back(c);
}

// ---------------------------------------------------------------------------------------
// Devices

double TLumaGRIDManager::GetVideoOffset(int32_t ownerIndex) {
  TLumaGRID_ObjectDevice* device = GetObjectDevice(ownerIndex);
  return device ? device->VideoOffset() : 0.0;
}

TTimeSheduleEventList* TLumaGRIDManager::TimeSchedule() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->TimeSchedule() : nullptr;
}

void TLumaGRIDManager::WakeVideoPlayers() {
  if (TGlobal_VideoObjectsManager* players = videoPlayers_.load()) players->WakeReadyPlayers();
}

// Gives null for addresses below 0 or from AddressCount upwards, and callers that take an address
// from outside depend on that.
TLumaGRID_ObjectDevice* TLumaGRIDManager::GetObjectDevice(int32_t address) {
  return address >= 0 && address < AddressCount ? objects_[size_t(address)].get() : nullptr;
}

// Checks the address but not the kind, which must be a valid index other than dkObject. GetDevice
// does the check for kinds that are not known to be valid.
TLumaGRID_SimpleDevice* TLumaGRIDManager::Simple(TDeviceKind kind, int32_t address) {
  return address >= 0 && address < AddressCount ? simple_[kind][size_t(address)].get() : nullptr;
}

// Hides that objects are stored apart from the other kinds, and gives null for an unknown kind or
// address.
TLumaGRID_Device* TLumaGRIDManager::GetDevice(TDeviceKind kind, int32_t address) {
  if (kind == dkObject) return GetObjectDevice(address);
  return kind >= 0 && kind < dkKindCount ? Simple(kind, address) : nullptr;
}

void TLumaGRIDManager::ActualCameraToInitialPosition() {
  if (!enabled_.load()) return;
  TLumaGRID_SceneDevice& scene = *ActualSceneDevice();
  scene.SetEnabled(false);
  scene.ToInitialPosition();
  // Ends free camera motion still under way, which would carry the camera off its initial position
  // again. The scene stays switched off until one of the enabling methods is called.
  renderer_->ResetFreeCameraMotion();
}

void TLumaGRIDManager::EnableActualCamera() {
  if (enabled_.load()) ActualSceneDevice()->SetEnabled(true);
}

// Each camera takes over the switch of the object at its own address: with object 3 off, camera 3
// goes off too.
void TLumaGRIDManager::EnableAllCamerasSynchronized() {
  if (!enabled_.load()) return;
  for (int32_t a = 0; a < AddressCount; ++a) GetSceneDevice(a)->SetEnabled(GetObjectDevice(a)->Enabled());
}

bool TLumaGRIDManager::IsActualCameraAtInitialPosition() const {
  return ActualSceneDevice()->IsAtInitialPosition();
}

// Null is ignored because an actual scene has to exist at all times; methods such as
// EnableActualCamera use it without a test. The old and the new device are both flagged, since
// both change their role.
void TLumaGRIDManager::SetActualSceneDevice(TLumaGRID_SceneDevice* device) {
  TLumaGRID_SceneDevice* old = actualScene_.load();
  if (!device || device == old) return;
  for (TLumaGRID_SceneDevice* d : {old, device}) {
    d->Changed = true;
    d->SettingsChanged = true;
    d->DisplayChanged = true;
  }
  actualScene_ = device;
}

// Unlike the actual scene, the selection may be null, meaning that no object is selected. The loop
// therefore skips a null on either side of the change.
void TLumaGRIDManager::SetSelectedObjectDevice(TLumaGRID_ObjectDevice* device) {
  TLumaGRID_ObjectDevice* old = selected_.load();
  if (device == old) return;
  for (TLumaGRID_ObjectDevice* d : {old, device}) {
    if (!d) continue;
    d->SettingsChanged = true;
    d->DisplayChanged = true;
  }
  selected_ = device;
}

// An address out of range, such as -1, becomes null in the lookup and so clears the selection.
void TLumaGRIDManager::SetSelectedObjectDevice(int32_t address) { SetSelectedObjectDevice(GetObjectDevice(address)); }

// Called by an object device when its selection changes. While the engine has its output updates
// switched off, such calls have no effect.
void TLumaGRIDManager::OnObjectSelected(TCustom_Device& device) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine && !engine->OutputUpdatesEnabled()) return;
  auto* object = dynamic_cast<TLumaGRID_ObjectDevice*>(&device);
  // A device that is deselected clears the selection only if it is still the selected one. When
  // another was chosen in the meantime, its late message must not undo that choice.
  if (object && object->Selected())
    SetSelectedObjectDevice(object);
  else if (object == selected_.load())
    SetSelectedObjectDevice(static_cast<TLumaGRID_ObjectDevice*>(nullptr));
}

// ---------------------------------------------------------------------------------------
// Project settings and file

void TLumaGRIDManager::GetSettings(TLumaGRIDManagerSettings& s) {
  // Bit 0 holds the screen's switch, and SetSettings reads the same bit.
  s.Flags = enabled_.load() ? 1 : 0;
  s.GlobalDevice = global_->CustomSettings();
  s.GlobalDeviceSettings = global_->Settings;
  s.ReservedResources = global_->Reserved.ToRecord();
  // k counts in the order of the record, and kRecordKinds turns it into the manager's kind: k = 2
  // reaches the modifiers. Scenes have no place in this record; they are saved in the project
  // file.
  for (int k = 0; k < LumaGRIDDeviceKindCount; ++k) {
    // The mask-coordinate block is carried, neither filled nor applied.
    if (kRecordKinds[k] == dkMaskCoords) continue;
    for (int32_t a = 0; a < AddressCount; ++a) {
      TLumaGRID_Device* d = GetDevice(kRecordKinds[k], a);
      s.Kinds[size_t(k)].Devices[size_t(a)] = d->CustomSettings();
      s.Kinds[size_t(k)].Values[size_t(a)] = d->CustomValue();
    }
  }
}

void TLumaGRIDManager::SetSettings(const TLumaGRIDManagerSettings& s) {
  // 1. Stopped while the settings change, then back, whatever happens.
  const int32_t status = playStatus_.GetPlayStatus();
  // Brings back the play status found on entry, even if a later step throws. It is created before
  // the status is set to stopped, so there is no moment without it.
  struct TRestore {
    TLumaGRIDPlayStatus& p;
    int32_t s;
    ~TRestore() { p.SetPlayStatus(s); }
  } restore{playStatus_, status};
  playStatus_.SetPlayStatus(LumaGRIDStopped);
  // 2.
  SetScreenEnabled((s.Flags & 1) != 0);
  // 3.
  global_->SetCustomSettings(s.GlobalDevice);
  // An empty record counts as not supplied and leaves the present settings; the reserved resources
  // are treated the same way.
  if (!s.GlobalDeviceSettings.empty()) global_->Settings = s.GlobalDeviceSettings;
  if (!s.ReservedResources.empty()) global_->Reserved.LoadFromRecord(s.ReservedResources);
  // 4.
  for (int k = 0; k < LumaGRIDDeviceKindCount; ++k) {
    if (kRecordKinds[k] == dkMaskCoords) continue;
    for (int32_t a = 0; a < AddressCount; ++a) {
      TLumaGRID_Device* d = GetDevice(kRecordKinds[k], a);
      d->SetCustomValue(s.Kinds[size_t(k)].Values[size_t(a)]);
      d->SetCustomSettings(s.Kinds[size_t(k)].Devices[size_t(a)]);
    }
  }
  // 5.
  ApplyGlobalSettingsToRenderer();
}

// Passes the project's global settings to the renderer. It reads global_->Settings, so SetSettings
// calls it last, after the new record is in place. Missing keys fall back to fixed defaults,
// except for the multi-buffer values further down.
void TLumaGRIDManager::ApplyGlobalSettingsToRenderer() {
  const TManagerSettingsRecord& g = global_->Settings;
  TKEL_D3D_Renderer& r = *renderer_;
  r.SetExpandView(RecordValue(g, "ExpandView", true));
  r.SetAspectRatioScreen(RecordDouble(g, "AspectRatio_Screen", 4.0 / 3.0));
  r.SetAspectRatioProject(RecordDouble(g, "AspectRatio_Project", 4.0 / 3.0));
  r.SetAutoCalcAspectRatio(RecordValue(g, "AutoCalcAspectRatio", false));
  r.SetUseShaders(RecordValue(g, "UseShaders", false));
  r.SetBackbufferTextureEnabled(RecordValue(g, "BackbufferTextureEnabled", false));
  r.SetVideoAutoSyncRenderTime(RecordValue<int32_t>(g, "Video_AutoSyncToVideo_RenderTime", 10));
  r.SetVideoAutoSyncCPUUsagePercent(RecordValue<int32_t>(g, "Video_AutoSyncToVideo_CPUUsagePercent", 66));
  r.SetVideoAutoSyncNumVideos(RecordValue<int32_t>(g, "Video_AutoSyncToVideo_NumVideos", 1));
  r.SetVideoFPSLimiterEnabled(RecordValue(g, "Video_FPSLimiter_Enabled", false));
  r.SetVideoFPSLimiterFPS(RecordValue<int32_t>(g, "Video_FPSLimiter_FPS", 30));
  // The switch becomes a factor, 0 for on and -1 for off, and replaces the one that came from the
  // output options.
  r.SetRasterEventAtFactor(RecordValue(g, "Video_SyncToDisplayHz", true) ? 0.0f : -1.0f);
  // A key the record lacks keeps the renderer's value.
  r.FVideoMultibufferEnabledByDefault =
      RecordValue(g, "Video_Multibuffer_EnabledByDefault", r.FVideoMultibufferEnabledByDefault.load());
  r.FVideoMultibufferTotalLength = RecordValue<int64_t>(g, "Video_Multibuffer_TotalLength", r.FVideoMultibufferTotalLength.load());
  r.FVideoMultibufferPositionOffset =
      RecordValue<int64_t>(g, "Video_Multibuffer_PositionOffset", r.FVideoMultibufferPositionOffset.load());
  r.FVideoMultibufferFrameBlendingTechnique =
      RecordValue<int32_t>(g, "Video_Multibuffer_FrameBlendingTechnique", r.FVideoMultibufferFrameBlendingTechnique.load());
  r.FVideoMultibufferKeepRAMFreeMB =
      RecordValue<int32_t>(g, "Video_Multibuffer_KeepRAMFreeMB", r.FVideoMultibufferKeepRAMFreeMB.load());
  // The pool is rebuilt only for a list that changed: rebuilding frees the resources
  // handed out. (The rebuild sorts the list.)
  if (global_->Reserved.ToRecord() != appliedReserved_) {
    r.SetReservedResources(&global_->Reserved);
    // The record is taken again after the rebuild because that sorted the list. Remembering the
    // unsorted form would make the next comparison differ and rebuild the pool for nothing.
    appliedReserved_ = global_->Reserved.ToRecord();
  }
  r.FLayoutDirty = true;
}

void TLumaGRIDManager::SaveToProjectFile(TSectionItemDatei& file) {
  file.WriteBool(LumaGRIDManagerSection, "Enabled", enabled_.load());
  // The address is stored instead of the device, and LoadFromProjectFile looks the scene up from
  // it.
  file.WriteInt64(LumaGRIDManagerSection, "ActualCamera", ActualSceneDevice()->Address());
  global_->SaveToSection(file);
  // Unlike the settings record, the file includes the mask coordinates and the scenes. Loading
  // goes through the kinds in the same order.
  for (TDeviceKind kind : {dkObject, dkMaskCoords, dkModifier, dkLight, dkFog, dkScene})
    for (int32_t a = 0; a < AddressCount; ++a) GetDevice(kind, a)->SaveToSection(file);
}

void TLumaGRIDManager::LoadFromProjectFile(TSectionItemDatei& file) {
  // Read as 64 bits and checked against the address range before it is narrowed, so a value like
  // 4294967296 is refused and does not wrap round to 0. Without an entry camera 0 is taken. It is
  // applied last, once the scenes have been loaded.
  const int64_t camera = file.ReadInt64(LumaGRIDManagerSection, "ActualCamera", 0);
  global_->LoadFromSection(file);
  for (TDeviceKind kind : {dkObject, dkMaskCoords, dkModifier, dkLight, dkFog, dkScene})
    for (int32_t a = 0; a < AddressCount; ++a) GetDevice(kind, a)->LoadFromSection(file);
  // A camera outside the addresses keeps the current one.
  if (camera >= 0 && camera < AddressCount) SetActualSceneDevice(GetSceneDevice(int32_t(camera)));
}
