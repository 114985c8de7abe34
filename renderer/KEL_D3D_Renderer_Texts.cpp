// The status texts over the output and the info block, with the renderer's surface font.
// Render thread, inside a pass; the texts other threads set are copied under a short lock.
#include <QGuiApplication>
#include <cmath>
#include <cstdio>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_D3D_TexturesToFree.h"

namespace {

// The format may hold up to three conversions, all for doubles; surplus arguments are ignored,
// which lets a one-value call rely on the defaults. Text beyond 127 characters is cut off.
std::string Format1(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Megabytes with 4 significant digits and 1 decimal; more than 4 integer digits go to
// scientific notation.
std::string MegabyteText(uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1024 / 1024;
  // 1.26 MB scales to 12.6, rounds to 13 and is shown as 1.3.
  double shown = std::round(mb * 10) / 10;
  if (shown >= 1000) shown = std::round(mb);  // four integer digits leave no room for a decimal
  char text[32];
  // The rounded value picks the notation, but the exact one is printed: 9999.6 MB rounds to 10000
  // and comes out as 1.000E+04, 16384 MB as 1.638E+04.
  if (shown >= 10000)
    std::snprintf(text, sizeof text, "%.3E", mb);
  else
    std::snprintf(text, sizeof text, "%.1f", shown);
  return text;
}

}  // namespace

// Rebuilds the memory text and the free texture memory figure together. When the device or the
// system's memory status is unavailable both are reset, so the info block shows no stale numbers.
bool TKEL_D3D_Renderer::UpdateMemoryInfoText() {
  TMemoryStatusEx status;
  if (!FIsInitialized.load() || !GetDevice() || !GlobalMemoryStatusExCompat(status)) {
    FAvailableTextureMem = 0;
    std::lock_guard<std::mutex> guard(FTextLock);
    FMemoryText.clear();
    return false;
  }
  FAvailableTextureMem = FTexturesToFreeThread->FreeTextureMemory();
  // The string is built before the lock is taken, so threads that set or read texts wait only for
  // the assignment.
  const std::string text = "Free VRAM: " + MegabyteText(FAvailableTextureMem.load()) + "mB\r\nFree RAM: " +
                           MegabyteText(status.ullAvailPhys) + " of " + MegabyteText(status.ullTotalPhys) + "mB";
  std::lock_guard<std::mutex> guard(FTextLock);
  FMemoryText = text;
  return true;
}

// Returns a copy made under the lock, because the next refresh replaces FMemoryText.
std::string TKEL_D3D_Renderer::MemoryInfoText() const {
  std::lock_guard<std::mutex> guard(FTextLock);
  return FMemoryText;
}

// Stores the text for the next DrawOverlayTexts call to pick up; an empty string hides it. The two
// setters below work the same way.
void TKEL_D3D_Renderer::SetLoadingText(const std::string& text) {
  std::lock_guard<std::mutex> guard(FTextLock);
  FLoadingText = text;
}

void TKEL_D3D_Renderer::SetTransportText(const std::string& text) {
  std::lock_guard<std::mutex> guard(FTextLock);
  FTransportText = text;
}

void TKEL_D3D_Renderer::SetIDText(const std::string& text) {
  std::lock_guard<std::mutex> guard(FTextLock);
  FIDText = text;
}

// The texts passed to DrawOverlayText with a valid font since DrawOverlayTexts last cleared the
// list, in drawing order.
std::vector<std::string> TKEL_D3D_Renderer::DrawnOverlayTexts() const {
  std::lock_guard<std::mutex> guard(FTextLock);
  return FDrawnTexts;
}

void TKEL_D3D_Renderer::MakeSurfaceFont() {
  // The glyphs are painted with the application's fonts; without a GUI application there
  // are none, and the output shows no texts.
  if (!QGuiApplication::instance()) return;
  // The font object is made once and kept, while its device objects are initialised on each call.
  if (!FFont) FFont = std::make_unique<TKEL_SurfaceFont>("Arial", 8, 1, 0);
  platform::IRenderDevice* device = FDevice.get();
  // The order of the tests matters: the context is made current only on a created device that
  // draws with GL, and the font gets FOutput only if that succeeded, otherwise nullptr.
  const bool gl = device && device->IsCreated() && device->DrawsWithGL() && device->MakeCurrent();
  if (!FFont->InitDeviceObjects(gl ? &FOutput : nullptr, device ? device->MaxTextureSize() : 0))
    LogRendererMessage("Surface font: the alphabet could not be painted");
}

// Draws at a cursor and then moves it down by one line height per call, so a following call with y
// -1 continues below. It takes FTextLock itself; a caller must not hold that lock, as the mutex is
// not recursive.
HRESULT TKEL_D3D_Renderer::DrawOverlayText(const std::string& text, bool absolute, int32_t x, int32_t y,
                                           uint32_t color, uint32_t format) {
  // -1 keeps the cursor's coordinate, so it cannot be used as a position.
  if (x != -1) FTextCursorX = x;
  if (y != -1) FTextCursorY = y;
  const int32_t cx = FTextCursorX, cy = FTextCursorY;
  HRESULT result = static_cast<HRESULT>(0x80004002);  // no font
  if (FFont && FFont->Valid()) {
    // An index outside the heads falls back to the back buffer's viewport; the cast turns a
    // negative index into a huge one, so the single comparison covers both ends.
    const TKEL_Viewport vp = static_cast<size_t>(CurrentViewportIndex) < FLayout.HeadViewports.size()
                                 ? FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)]
                                 : FLayout.BackbufferViewport;
    // A relative x of 2 in a viewport that starts at 1920 lands at 1922. The offset goes into px
    // only, so the cursor stays relative for the next call.
    const float px = absolute ? static_cast<float>(cx) : static_cast<float>(cx + static_cast<int32_t>(vp.X));
    const float py = absolute ? static_cast<float>(cy) : static_cast<float>(cy + static_cast<int32_t>(vp.Y));
    const uint32_t c = color == 0xFFFFFFFFu ? 0xFFFFFFFFu : color;
    // Without GL drawing the call still succeeds and the text is still recorded below, so
    // DrawnOverlayTexts reports it either way.
    result = FGLDraws ? FFont->DrawText(FOutput, c, text, format, px, py, vp) : S_OK;
    {
      std::lock_guard<std::mutex> guard(FTextLock);
      FDrawnTexts.push_back(text);
    }
    OverlayDrawn = true;
  }
  FTextCursorY += static_cast<int32_t>(FFont && FFont->Valid() ? FFont->LineHeight() : 0);
  return result;
}

// Serves one viewport per call, the one at CurrentViewportIndex. Later texts are drawn over
// earlier ones, so the numbered order is also the stacking order.
void TKEL_D3D_Renderer::DrawOverlayTexts() {
  {
    std::lock_guard<std::mutex> guard(FTextLock);
    // Cleared before the index check below, so a call that returns early leaves an empty list and
    // not the texts of the call before.
    FDrawnTexts.clear();
  }
  std::string loading, transport, id;
  {
    // The three texts are copied in one locked block that ends before any drawing, because
    // DrawOverlayText locks FTextLock again and would deadlock.
    std::lock_guard<std::mutex> guard(FTextLock);
    loading = FLoadingText;
    transport = FTransportText;
    id = FIDText;
  }
  if (static_cast<size_t>(CurrentViewportIndex) >= FLayout.HeadViewports.size()) return;
  const TKEL_Viewport& vp = FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)];
  const int32_t w = static_cast<int32_t>(vp.Width), h = static_cast<int32_t>(vp.Height);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // Read once, so the deadlines and the refresh below are judged against the same moment.
  const uint32_t renderEnd = FRenderEndTick.load();
  const bool frameExact = IsFrameExactMode();
  const uint32_t white = 0xFFFFFFFFu;
  // 1.
  if (!loading.empty()) DrawOverlayText(loading, false, w / 2, h / 2, white, 0);
  // 2. A configured MOX-NET client shows the server's transport, not its own.
  const bool client = engine && engine->IsConfiguredClient();
  if (!transport.empty() && !client && !frameExact) {
    std::string text = transport + " (" + TGlobalMediaManager::TimeToStr(FShowTime.load()) + ")" + GetScreenStateText();
    // The render thread asks without waiting: a frame never waits for the loader.
    if (IsLoadingObjects(0)) text += " Busy...";
    DrawOverlayText(text, false, 2, h - 20, white, 0);
  }
  // 3.
  if (!id.empty()) DrawOverlayText("ID: " + id, false, w / 2, h / 2, white, 0);
  // 4., 5. The editor's volume (locator) lines and its speed line, each until its deadline.
  if (Application) {
    const uint32_t volumeUntil = Application->VolumeOverlayUntilTick();
    const uint32_t speedUntil = Application->SpeedOverlayUntilTick();
    // 0 stands for no deadline and draws nothing. With a deadline of 5000 the lines show at tick
    // 4999 and are gone at 5000.
    if (volumeUntil != 0 && !RendererTickReached(renderEnd, volumeUntil)) {
      const std::string lines = Application->GetStatusTextForOverlay();
      if (!lines.empty()) DrawOverlayText(lines, false, w - 85, 0, white, 0);
    }
    if (speedUntil != 0 && !RendererTickReached(renderEnd, speedUntil) && engine)
      DrawOverlayText("Speed: " + FormatFixed(engine->GetPlaybackRate(), 4), false, w - 70, h - 20, white, 0);
  }
  // 6.
  auto& preset = FPresetManager.EffectivePreset();
  const bool multihead = IsMultiheadActive();
  if (InfoOverlayEnabled.load()) {
    // The texts above have moved the cursor. The block is drawn with -1, -1 and therefore starts
    // at the point set here.
    FTextCursorX = 2;
    FTextCursorY = 0;
    // The device and state lines are costly to build and are kept between refreshes: after one at
    // tick 5000 the next comes with the first call at 5100 or later. Time, speed and frame rates
    // are formatted on every call.
    if (RendererTickReached(renderEnd, FInfoRefreshTick)) {
      FInfoRefreshTick = renderEnd + 100;
      // Has to run before MemoryInfoText is read below, or the device lines would carry the
      // figures of the previous refresh. If it fails, that text is empty.
      UpdateMemoryInfoText();
      const auto& params = FCurrentPresentParams;
      FDeviceLine = (FAdapters.empty() ? std::string("?") : FAdapters[0].DeviceName.substr(0, 32)) +
                    (FAutoSelectAdapterInWindowedMode ? " " : "(manual) ") + std::to_string(params.TargetWidth) +
                    "x" + std::to_string(params.TargetHeight) + " " + GetD3DFormatName(FFullscreenFormat) + "@" +
                    std::to_string(FDesktopMode.RefreshRate) + "Hz";
      if (UseHeadTextures) FDeviceLine += " BT@" + GetD3DFormatName(FBackbufferTextureFormat);
      if (FUsedMultisampleType != 0) FDeviceLine += " " + GetMultisampleTypeName(FUsedMultisampleType, false);
      FDeviceLine += FVSync ? " VSync" : " VSync OFF";
      // Full brightness, 255, adds no line; like the other optional parts, it appears only when it
      // differs from the plain case.
      if (FGamma.Brightness() != 255) FDeviceLine += "\nBrightness: " + std::to_string(FGamma.Brightness());
      if (FD3DMultihead && preset.SoftedgeCorrectionOffsetCenterBrightness > 0)
        FDeviceLine += "\nSoftedge center-brightness: " + std::to_string(preset.SoftedgeCorrectionOffsetCenterBrightness);
      const std::string headAspect = static_cast<size_t>(CurrentViewportIndex) < FLayout.HeadLabels.size()
                                         ? FLayout.HeadLabels[static_cast<size_t>(CurrentViewportIndex)]
                                         : std::string();
      FDeviceLine += "\nAspect ratio: (" + FLayout.AspectText + headAspect + ")\n" + MemoryInfoText();
      std::vector<std::string> state;
      if (const int32_t pending = FTexturesToFreeThread->PendingCount(); pending > 0)
        state.push_back("Textures to free: " + std::to_string(pending));
      if (FBlack.BlackLevel.load() > 0)
        state.push_back("BLACK SCREEN mode (" + FormatFixed(FBlack.BlackLevel.load(), 3) + "  in " +
                        std::to_string(FBlack.BlackFadeDurationOnceMs.load()) + "ms)");
      // Manual mode is reported whatever the alpha. In the other modes an alpha of 1 or more
      // counts as standing and a smaller one, such as 0.4, as fading.
      if (FFreeze.FreezeActive.load()) {
        if (FFreeze.FreezeMode.load() == fmManual)
          state.push_back("FREEZE SCREEN @Manual mode");
        else if (FFreeze.FreezeAlpha.load() >= 1.0f)
          state.push_back("FREEZE SCREEN @Stand mode (" + std::to_string(FFreeze.FreezeStandTimeMs.load()) +
                          "ms stand time)" + (FFreeze.FreezeMode.load() == fmWaitWhileBusy ? " (Wait for objects loaded)" : ""));
        else
          state.push_back("FREEZE SCREEN @Fade mode (" + std::to_string(FFreeze.FreezeFadeTimeMs.load()) +
                          "ms fade time) (fading: " + FormatFixed(FFreeze.FreezeAlpha.load(), 3) + ")");
      }
      FStateLine.clear();
      // The break goes before each entry but the first, so a single entry adds no blank line and
      // an empty list leaves FStateLine empty.
      for (size_t i = 0; i < state.size(); ++i) FStateLine += (i ? "\n" : "") + state[i];
    }
    const std::string stats = "Objects: 0\n" +
                              Format1("FPS: %.1f (Min: %.1f  Max: %.1f)", FCurrentFPS.load(), FMinFPS.load(),
                                      FMaxFPS.load()) +
                              Format1(" RT: %.1fms", FAvgRenderTimeMS.load()) + " (" +
                              std::to_string(static_cast<int32_t>(FRenderTimeMS.load())) + "ms)";
    // Without an engine the speed is shown as 1.
    const std::string time = TGlobalMediaManager::TimeToStr(FShowTime.load()) + "  Speed: " +
                             FormatFixed(engine ? engine->GetPlaybackRate() : 1.0, 4) + "  #" +
                             std::to_string(FFrameCount.load());
    std::string block;
    const auto* head = preset.GetHead(CurrentHead);
    // head can be null when the preset has no entry for CurrentHead; the block then starts with
    // the time line, as it does without multihead.
    if (multihead && head)
      block = "Head[" + std::to_string(CurrentHead) + "] " + preset.GetName() + " [ID: " + std::to_string(CurrentHeadID) +
              "]" + preset.GetHeadDescriptionBracketed(CurrentHead) + "\n" + time;
    else
      block = time;
    block += "\n" + FDeviceLine + "\n" + stats + "\n" + FStateLine;
    DrawOverlayText(block, false, -1, -1, white, 0);
  } else if (!frameExact && !FFullscreen && FSwapChainCount == 1 && multihead && ShowMultiheadBordersInWindowedMode &&
             preset.AdaptersCount() > 1 && preset.GetHead(CurrentHead)) {
    // 7.
    DrawOverlayText("[" + std::to_string(CurrentHeadID) + "]", false, 2, 0, white, 0);
  }
}
