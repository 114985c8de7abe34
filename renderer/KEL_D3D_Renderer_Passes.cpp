// One frame of the heads: a render pass per head (RenderScene) and its output passes.
// Render thread only, under the scene and the device locks the loop holds.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "platform/PlatformTime.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/effects/KEL_GLEffect.h"

namespace {

// Starting state of the simple overlays. Callers change single fields of their copy, such as the
// texture for the edge masks.
TOverlayState CommonOverlay() {
  TOverlayState s;
  s.Blend = TOverlayBlend::Over;
  s.Color = TStageOp::Modulate;
  s.Alpha = TStageOp::Modulate;
  return s;
}

}  // namespace

// Framebuffer objects are not shared between GL contexts, so their names can be deleted only where
// they were made. They are queued here with their context and device generation until
// DeleteFreedFramebuffers runs with that context current.
void TKEL_D3D_Renderer::FreeFramebuffersDeferred(std::vector<uint32_t> names, void* context, int32_t generation) {
  // Name 0 is the default framebuffer and needs no deleting. A list holding nothing else ends on
  // the next line.
  std::erase(names, 0u);
  if (names.empty() || !context) return;
  std::lock_guard<std::mutex> lock(FFramebuffersToFreeLock);
  FFramebuffersToFree.push_back({std::move(names), context, generation});
}

void TKEL_D3D_Renderer::DeleteFreedFramebuffers(int32_t generation) {
  void* const context = eglGetCurrentContext();
  std::lock_guard<std::mutex> lock(FFramebuffersToFreeLock);
  std::erase_if(FFramebuffersToFree, [&](TFramebuffersToFree& f) {
    // Tested before the context: a new device may get a context at the same address as the old
    // one, and the names would then be deleted among objects that are not theirs.
    if (f.Generation != generation) return true;  // its context is gone
    // The entry stays queued until a frame runs with its own context current.
    if (f.Context != context) return false;
    glDeleteFramebuffers(static_cast<GLsizei>(f.Names.size()), f.Names.data());
    return true;
  });
}

// Makes the device and the output ready, then runs one RenderScene per pass and moves on to the
// next swap chain whenever the present one has had its share. It returns false as soon as the
// device, a chain's back buffer or the output cannot be made ready.
bool TKEL_D3D_Renderer::RenderFrame() {
  // Cleared first, so an early return does not leave the last frame's capture standing.
  FCaptureFrameDrawn = false;
  platform::IRenderDevice* device = FDeviceReady.load();
  if (!device || !device->MakeCurrent()) return false;
  TKEL_GLEffect::NextFrame();
  if (device->DrawsWithGL()) DeleteFreedFramebuffers(device->Generation());
  if (!device->BeginFrame(BackgroundColor[0], BackgroundColor[1], BackgroundColor[2], BackgroundColor[3]))
    return false;
  // The device has just cleared the whole back buffer, as every frame: the count of frames
  // to clear whole after a mesh rebuild only runs down.
  if (FFullClearFrameCount.load() > 0) --FFullClearFrameCount;
  FGLDraws = device->DrawsWithGL();
  if (FGLDraws && !FOutput.BeginFrame(device->Generation(), device->Params().BackBufferWidth,
                                      device->Params().BackBufferHeight))
    return false;
  const bool multihead = IsMultiheadActive();
  const int32_t passes = multihead ? std::max(1, FLayout.HeadTargetCount) : 1;
  // With 4 heads in one row on 2 chains, each chain takes 4 / 2 / 1 = 2 passes in a row; in two
  // rows it takes 4 / 2 / 2 = 1 and the chains come round a second time. With a single chain, or
  // without multihead, that chain takes all passes.
  const int32_t chains = std::max(1, FSwapChainCount);
  // With several swap chains the heads go to them in turn, each chain its share.
  FPassesPerSwapChain =
      multihead && chains > 1 ? std::max(1, passes / chains / std::max(1, FLayout.HeadRows)) : passes;
  // Binds a chain's back buffer as the target the passes draw into last; it is cleared
  // when first begun in the frame.
  auto beginChain = [&](int32_t index) {
    FSwapChainIndex = index;
    // FSwapChainCycles counts the switches, not the chains. Four passes at one per visit on 2
    // chains go to chains 0, 1, 0, 1 with counts 0 to 3. On the return to chain 0 the count is 2,
    // no longer below 2, so the head already drawn there is not cleared away.
    if (!device->BeginSwapChain(index, FSwapChainCycles < chains, BackgroundColor[0], BackgroundColor[1],
                                BackgroundColor[2], BackgroundColor[3])) {
      ForceReInit("GetBackbuffer failed");
      return false;
    }
    // The output is begun anew for the chain's own back buffer; a device that draws nothing has no
    // output to begin.
    return !FGLDraws || FOutput.BeginFrame(device->Generation(), device->Params().BackBufferWidth,
                                           device->Params().BackBufferHeight);
  };
  FSwapChainIndex = 0;
  FSwapChainCycles = 0;
  FPassInSwapChain = 0;
  // A frame drawn while a capture is pending goes into the freeze textures only; the loop
  // does not present it, so the output keeps its last picture until the frozen one shows.
  FCaptureFrameDrawn = FFreeze.FreezeCapturePending.load();
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (pass > 0 && FPassInSwapChain >= FPassesPerSwapChain) {
      FPassInSwapChain = 0;
      ++FSwapChainCycles;
      if (!beginChain((FSwapChainIndex + 1) % chains)) return false;
    }
    FPassIndex = pass;
    const bool drawn = RenderScene();
    // Counted up after the pass: inside RenderScene the value is still the zero-based place in the
    // chain, on which the first-pass clears and the outline test rely.
    ++FPassInSwapChain;
    if (!drawn) return false;
  }
  return true;
}

// Picks the head and the target, clears, lets OnDrawObjects draw the scene and then lays the
// output passes over it. Their order matters: black covers the frozen picture and the scene, while
// frames and texts come later and stay visible on a black head. A std::exception is logged and the
// result is still true, so one failing head does not keep the others from being drawn.
bool TKEL_D3D_Renderer::RenderScene() {
  platform::IRenderDevice* device = FDeviceReady.load();
  // 1.
  if (!FIsInitialized || FNeedsInit || !device) return true;
  const bool gl = FGLDraws;
  try {
    auto& preset = FPresetManager.EffectivePreset();
    const bool multihead = IsMultiheadActive();
    // 2.
    FCurrentCamera = nullptr;
    // With a HeadTargetCount of 0 this gives min(0, -1) = -1, which the next line lifts to 0.
    CurrentHead = multihead ? std::min(FPassIndex, FLayout.HeadTargetCount - 1) : 0;
    CurrentHead = std::max(0, CurrentHead);
    const auto* head = preset.GetHead(CurrentHead);
    // CurrentHead is the position used for indexing; CurrentHeadID is the number shown in the
    // identify text.
    CurrentHeadID = head ? head->HeadIndex : CurrentHead;
    CurrentViewportIndex = CurrentHead;
    // What this head's frame goes through: looked up when the preset was selected, so
    // asking touches no file and allocates nothing.
    TKEL_HeadFrameConfigurations& frame = FHeadFrame[static_cast<size_t>(std::min(CurrentHead, kMaxPresetHeads - 1))];
    // Stored per head so that ComposeHeadTexture, DrawSoftedgeMasks and DrawEditorOverlay work
    // with the same warp and masks in this pass. An inactive edge is stored as null.
    frame.Warp = FWarpManager.GetFrameWarp(CurrentHead);
    for (int32_t e = seLeft; e <= seBottom; ++e)
      frame.Masks[static_cast<size_t>(e)] =
          multihead && preset.GetHeadSoftedgeActive(CurrentHead, e) ? FSoftedgeManager.GetHeadMask(CurrentHead, e) : nullptr;
    // 3.
    const bool capture = FFreeze.FreezeCapturePending.load();
    const bool headTexturePass = UseHeadTextures && FPassIndex < HeadTextureCount();
    // A freeze texture has the size of one head texture. Without a head-texture pass the scene is
    // therefore drawn at viewport 0 and not at the head's own place on the back buffer, which
    // could lie outside the texture.
    if (!headTexturePass && capture) CurrentViewportIndex = 0;
    // Nothing is bound yet, so this way out needs no EndPass.
    if (CurrentViewportIndex >= static_cast<int32_t>(FLayout.HeadViewports.size())) return true;
    // 4. The back-buffer texture is skipped when it would copy the picture unchanged.
    const bool plainCopy =
        !FBackbufferTextureEnabled ||
        (BackbufferMotionBlur.load() == 0.0f && BackbufferColor[0] == 1.0f && BackbufferColor[1] == 1.0f &&
         BackbufferColor[2] == 1.0f && BackbufferColor[3] == 1.0f);
    // A wide format that differs from the fullscreen format has to pass through the intermediate
    // texture, even when neither tint nor blur is set.
    const bool sameFormat = FBackbufferTextureFormat == FFullscreenFormat || !IsWideBackbufferFormat();
    const TKEL_RenderTarget* target = nullptr;
    FCurrentTargetIsHeadTexture = false;
    // The order decides. A capture goes to its freeze texture and must not reach the output. Next
    // comes the multisampled target, which ComposeHeadTexture resolves, then the head texture
    // itself or the intermediate one. A target left at null means the back buffer.
    if (capture && CurrentHead < static_cast<int32_t>(FreezeTextures.size())) {
      target = &FreezeTextures[static_cast<size_t>(CurrentHead)];
    } else if (headTexturePass && FMultisampledBackbuffer.Exists()) {
      target = &FMultisampledBackbuffer;
    } else if (headTexturePass && FBackbuffer_RenderTargetTextureData.Target.Exists()) {
      if (sameFormat && plainCopy) {
        target = &Backbuffer_RenderTargetTexture[static_cast<size_t>(FPassIndex)].Target;
        // Tells ComposeHeadTexture that the scene already lies in the head texture, so the copy
        // with tint and blur is left out.
        FCurrentTargetIsHeadTexture = true;
      } else {
        target = &FBackbuffer_RenderTargetTextureData.Target;
      }
    }
    CurrentRenderTarget = target;
    // 5.
    if (gl && !FOutput.Bind(target, true)) {
      if (gl) FOutput.EndPass();
      return true;
    }
    const TKEL_Viewport& sceneViewport = FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)];
    // 6.
    bool cleared = false;
    const bool targetIsTexture = target != nullptr;
    // Clears the surroundings of the picture too. A texture belongs to one pass and is cleared
    // each time. The back buffer is cleared only by the first pass of a chain's first visit, as a
    // later clear would wipe out the heads already drawn.
    if (!capture && (FLayout.Letterboxed || multihead) &&
        (targetIsTexture || (FPassInSwapChain == 0 && FSwapChainCycles < FSwapChainCount))) {
      const float bg[4] = {BackgroundDefaultColor[0], BackgroundDefaultColor[1], BackgroundDefaultColor[2],
                           BackgroundDefaultColor[3]};
      if (gl) {
        TKEL_Viewport whole = targetIsTexture ? TKEL_Viewport{0, 0, static_cast<uint32_t>(target->Width),
                                                              static_cast<uint32_t>(target->Height)}
                                              : FLayout.BackbufferViewport;
        FOutput.SetViewport(whole);
        FOutput.ClearRGBA(bg, true, 1.0f);
      }
      cleared = true;
    }
    // 7.
    const float bg[4] = {BackgroundColor[0], BackgroundColor[1], BackgroundColor[2], BackgroundColor[3]};
    bool differs = false;
    for (int i = 0; i < 4; ++i) differs = differs || bg[i] != BackgroundDefaultColor[static_cast<size_t>(i)].load();
    if (gl) {
      FOutput.SetViewport(sceneViewport);
      // After the whole clear the scene area already holds the default background, so it is
      // cleared again only for another colour. Without that clear it is cleared here in any case,
      // depth included.
      if (!cleared || differs) FOutput.ClearRGBA(bg, true, 1.0f);
    }
    // 8.
    ApplyGammaRamp();
    OverlayDrawn = false;
    // 10.
    GLint passViewport[4] = {0, 0, 0, 0};
    if (gl) {
      // BeginImageDrawPass sets another GL viewport for the objects, so the present one is read
      // first and put back after OnDrawObjects.
      glGetIntegerv(GL_VIEWPORT, passViewport);
      BeginImageDrawPass();
    }
    if (OnDrawObjects) OnDrawObjects(this);
    // The overlays draw in the target's pixels again.
    if (gl) glViewport(passViewport[0], passViewport[1], passViewport[2], passViewport[3]);
    // 11.
    if (!capture) {
      // In the local preview neither the frozen picture nor the black level is drawn, yet both
      // states go on advancing, so they are up to date when the preview ends.
      const bool preview = MoxNetServer && MoxNetServer->IsLocalScreenPreviewMode();
      // Freeze and black fade share the tick of the frame's start, so time spent on earlier heads
      // does not shift the fade of later ones.
      const uint32_t t = FFrameStartTick.load();
      // 11.1
      TGlobalMediaManager* engine = GlobalMediaManager.load();
      const bool playing = engine && engine->TransportState() == 3;
      // The loading question is handed over as a function, to be asked only when needed. Its
      // time-out of 0 is there to keep the render thread from waiting on the loader.
      FFreeze.Advance(t, IsFrameExactMode(), playing, [this] { return IsLoadingObjects(0); });
      if (FFreeze.FreezeActive.load()) {
        if (FFreeze.FreezeAlpha.load() > 0 && !preview &&
            CurrentViewportIndex < static_cast<int32_t>(FreezeTextures.size()))
          DrawFrozenPicture();
      } else if (!FreezeTextures.empty()) {
        // The freeze is over. Its textures are released here, where the render thread has the GL
        // context current.
        ReleaseFreezeTextures();
      }
      // 11.2
      if (gl) FOutput.SetViewport(sceneViewport);
      SoftedgeDrawn = false;
      // With head textures the edges are left to ComposeHeadTexture, which draws them at the
      // head's place on the output. SoftedgeDrawn keeps them from being drawn twice.
      if (multihead && preset.DrawSoftedgeMasks && !UseHeadTextures) {
        SoftedgeDrawn = true;
        DrawSoftedgeMasks(false);
        DrawSoftedgeCenterBrightness();
      }
      // 11.3 A black head stays black, whatever the black screen does.
      if (multihead && head && head->BlackHead) {
        DrawBlackOverlay(1.0);
      } else {
        FBlack.Advance(t);
      }
      const float level = FBlack.BlackLevel.load();
      if (level > 0 && !preview) DrawBlackOverlay(level);
      // 11.4
      if (UseHeadTextures && headTexturePass && FBackbuffer_RenderTargetTextureLayer2.Target.Exists()) {
        if (gl) {
          // The overlay layer stays bound after its clear to full transparency, so the frames and
          // texts that follow land in it and not in the scene. ComposeHeadTexture lays it over the
          // finished head.
          FOutput.Bind(&FBackbuffer_RenderTargetTextureLayer2.Target, false);
          FOutput.SetViewport(FLayout.HeadAreas[static_cast<size_t>(CurrentViewportIndex)]);
          FOutput.Clear(0x00000000, false, 0);
          FOutput.SetViewport(sceneViewport);
        }
      }
      // 11.5
      const bool borders = FD3DMultihead && !FFullscreen && FWindowedMultihead &&
                           ShowMultiheadBordersInWindowedMode.load() && !NoBordersIfMaximized.load() &&
                           preset.AdaptersCount() > 1;
      if (InfoOverlayEnabled.load() || borders) {
        // Zero for both values makes DrawHeadFrame draw the outline; the identify call below
        // passes values that fill the head.
        DrawHeadFrame(0, 0);
        OverlayDrawn = true;
      }
      // 11.6
      DrawOverlayTexts();
      // 11.7
      if (multihead && head && head->Identify) {
        // One full swing of s takes 2 x pi x 400 ms, about 2.5 seconds. At s = 1 the head is
        // filled with opaque white, at s = 0 the fill is fully transparent, and at s = -1 it is
        // opaque black.
        const double s = std::sin(GetMasterTickMS() / 400.0);
        DrawHeadFrame(static_cast<float>((s + 1) / 2), static_cast<float>(std::fabs(s)));
        DrawOverlayText("[ID: " + std::to_string(CurrentHeadID) + "]\r\n" + preset.GetHeadDescription(CurrentHead),
                        true, 0, 0, 0xFFFFFFFFu, TKEL_SurfaceFont::dtCenterX | TKEL_SurfaceFont::dtCenterY);
        OverlayDrawn = true;
      }
      // 11.8
      if (headTexturePass) ComposeHeadTexture();
      // 11.9
      if (FPassesPerSwapChain == FPassInSwapChain + 1) {
        // Reached only in the last pass of a chain's share: with 2 passes per chain,
        // FPassInSwapChain is 1 there. Drawn earlier, the outline could be covered by the heads
        // still to come. A tick of 0 means that no timed outline is due.
        const uint32_t until = OutputOutlineUntilTick.load();
        if (InfoOverlayEnabled.load() || (!IsFrameExactMode() && until != 0 && !RendererTickReached(RenderTick(), until))) {
          DrawOutputOutline();
        } else if (until != 0 && RendererTickReached(RenderTick(), until)) {
          // Set back to 0 so that an expired tick cannot count as pending again later on.
          OutputOutlineUntilTick = 0;
        }
      }
    }
  } catch (const std::exception& e) {
    LogRendererMessage(std::string("RendererScene exception: ") + e.what());
  }
  // 14.
  FLastOverlayDrawn = OverlayDrawn;
  // Reached after a logged exception as well, so the next pass does not begin with this one still
  // open.
  if (gl) FOutput.EndPass();
  CurrentRenderTarget = nullptr;
  return true;
}

// Holds the same four formats as IsWideFormat, which steers the fall-back when head textures fail.
// A format added to one list belongs in the other, or target choice and fall-back would disagree.
bool TKEL_D3D_Renderer::IsWideBackbufferFormat() const {
  const uint32_t f = FBackbufferTextureFormat;
  return f == D3DFMT_A2B10G10R10 || f == D3DFMT_A2R10G10B10 || f == D3DFMT_A16B16G16R16 ||
         f == D3DFMT_A16B16G16R16F;
}

uint32_t TKEL_D3D_Renderer::RenderTick() const { return GetMasterTickMS(); }

// Relies on RenderScene having checked CurrentViewportIndex against the number of freeze textures,
// since that index is the second choice when CurrentHead has no texture.
void TKEL_D3D_Renderer::DrawFrozenPicture() {
  const TKEL_RenderTarget& tex = FreezeTextures[static_cast<size_t>(CurrentHead < static_cast<int32_t>(
                                                                        FreezeTextures.size())
                                                                        ? CurrentHead
                                                                        : CurrentViewportIndex)];
  if (!FGLDraws) return;
  const TKEL_Viewport& area = FLayout.HeadAreas[static_cast<size_t>(CurrentViewportIndex)];
  const double border = FLayout.HeadTextureBorder;
  // The quad is moved out by the border, so the picture inside it lands on the head's area, and by
  // half a pixel to line texels up with pixels. With area.X = 0, a border of 8 and a texture width
  // of 1936, x runs from -8.5 to 1927.5.
  const double x0 = area.X - 0.5 - border, y0 = area.Y - 0.5 - border;
  const double x1 = area.X + FHeadTextureWidth - 0.5 - border, y1 = area.Y + FHeadTextureHeight - 0.5 - border;
  const float u1 = static_cast<float>(FHeadTextureWidth) / tex.Width;
  const float v1 = static_cast<float>(FHeadTextureHeight) / tex.Height;
  const float a = FFreeze.FreezeAlpha.load();
  // The fade value goes into all four components. At 0.5 the colour stage halves the texture
  // colour, and the alpha stage yields 0.5 whatever alpha the texture holds.
  const uint32_t c = MakeColorARGB(a, a, a, a);
  TKEL_Quad q{};
  const double xy[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  const float uv[4][2] = {{0, 0}, {u1, 0}, {0, v1}, {u1, v1}};
  for (int i = 0; i < 4; ++i) {
    q[i].x = static_cast<float>(xy[i][0]);
    q[i].y = static_cast<float>(xy[i][1]);
    q[i].u = uv[i][0];
    q[i].v = uv[i][1];
    q[i].Diffuse = c;
  }
  TOverlayState s;
  s.Texture = tex.Texture;
  s.Color = TStageOp::Modulate;
  s.Alpha = TStageOp::Diffuse;
  s.Blend = TOverlayBlend::Over;
  // Limits the drawing to the head's area, as the quad reaches beyond it by the border. The scene
  // viewport is put back after the draw.
  FOutput.SetViewport(FLayout.HeadAreas[static_cast<size_t>(CurrentViewportIndex)]);
  FOutput.Draw(TPrimitive::TriangleStrip, q.data(), 4, s);
  FOutput.SetViewport(FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)]);
}

void TKEL_D3D_Renderer::DrawOutputOutline() {
  if (CurrentViewportIndex >= static_cast<int32_t>(FLayout.HeadOutlines.size()) || !FGLDraws) return;
  // The outline spans the whole back buffer and not one head. The viewport is not put back, as
  // RenderScene draws nothing more after it in this pass.
  FOutput.SetViewport(FLayout.BackbufferViewport);
  FOutput.Draw(TPrimitive::LineStrip, FLayout.OutputOutline.data(), 5, CommonOverlay());
}

// Grey or alpha above zero fills the head's viewport with that colour. Both at zero draw the
// outline as the layout prepared it, five strip vertices for the four sides.
void TKEL_D3D_Renderer::DrawHeadFrame(float grey, float alpha) {
  if (CurrentViewportIndex >= static_cast<int32_t>(FLayout.HeadOutlines.size()) || !FGLDraws) return;
  const TKEL_Outline& o = FLayout.HeadOutlines[static_cast<size_t>(CurrentViewportIndex)];
  if (alpha > 0 || grey > 0) {
    const TKEL_Viewport& vp = FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)];
    const uint32_t c = MakeColorARGB(alpha, grey, grey, grey);
    TKEL_Quad q{};
    const double x = vp.X, y = vp.Y, w = vp.Width, h = vp.Height;
    const double xy[4][2] = {{x, y + h}, {x, y}, {x + w, y + h}, {x + w, y}};
    for (int i = 0; i < 4; ++i) {
      // Copying the outline vertex first keeps its remaining fields; only position and colour are
      // replaced.
      q[i] = o[static_cast<size_t>(i)];
      q[i].x = static_cast<float>(xy[i][0]);
      q[i].y = static_cast<float>(xy[i][1]);
      q[i].Diffuse = c;
    }
    FOutput.Draw(TPrimitive::TriangleStrip, q.data(), 4, CommonOverlay());
  } else {
    FOutput.Draw(TPrimitive::LineStrip, o.data(), 5, CommonOverlay());
  }
}

void TKEL_D3D_Renderer::DrawBlackOverlay(double level) {
  // Written as !(level > 0) so that NaN is turned away too, which level <= 0 would let through.
  if (!(level > 0) || CurrentViewportIndex >= static_cast<int32_t>(FLayout.HeadFillQuads.size()) || !FGLDraws)
    return;
  // A copy, because the layout's quad is used again in later frames and must keep its own colour.
  // A level of 0.25 lays black over the head with an alpha of a quarter.
  TKEL_Quad q = FLayout.HeadFillQuads[static_cast<size_t>(CurrentViewportIndex)];
  const uint32_t c = MakeColorARGB(level, 0, 0, 0);
  for (auto& v : q) v.Diffuse = c;
  FOutput.Draw(TPrimitive::TriangleStrip, q.data(), 4, CommonOverlay());
}

// Draws only when the head's own value plus the preset's offset is above zero: a value of 10 with
// an offset of -10 gives 0 and leaves the head as it is.
void TKEL_D3D_Renderer::DrawSoftedgeCenterBrightness() {
  auto& preset = FPresetManager.EffectivePreset();
  const auto* head = preset.GetHead(CurrentHead);
  if (!IsMultiheadActive() || !head || !preset.GetHeadSoftedgeActive(CurrentHead, seCenter) ||
      head->SoftedgeCorrection_Center + preset.SoftedgeCorrectionOffsetCenterBrightness <= 0 || !FGLDraws ||
      CurrentHead >= static_cast<int32_t>(FLayout.HeadSoftedgeGeometry.size()))
    return;
  TOverlayState s = CommonOverlay();
  // The quad carries no texture, so its colour is taken from the vertices alone.
  s.Color = TStageOp::Diffuse;
  FOutput.Draw(TPrimitive::TriangleStrip, FLayout.HeadSoftedgeGeometry[static_cast<size_t>(CurrentHead)][0].data(), 4,
               s);
}

// Works on CurrentHead and on the masks RenderScene stored for it, so it has to run within a pass.
// The guide lines follow after the masks and depend on the info overlay, not on skipMasks.
void TKEL_D3D_Renderer::DrawSoftedgeMasks(bool skipMasks) {
  auto& preset = FPresetManager.EffectivePreset();
  if (!preset.GetHead(CurrentHead) || !FGLDraws ||
      CurrentHead >= static_cast<int32_t>(FLayout.HeadSoftedgeGeometry.size()))
    return;
  const auto& geo = FLayout.HeadSoftedgeGeometry[static_cast<size_t>(CurrentHead)];
  if (!skipMasks) {
    const auto& masks = FHeadFrame[static_cast<size_t>(std::min(CurrentHead, kMaxPresetHeads - 1))].Masks;
    TOverlayState s = CommonOverlay();
    for (int32_t e = seLeft; e <= seBottom; ++e) {
      TKEL_SoftedgeMaskConfiguration* mask = masks[static_cast<size_t>(e)];
      if (!preset.GetHeadSoftedgeActive(CurrentHead, e) || !mask) continue;
      s.Texture = mask->GetMaskTexture();
      // A mask without a texture is skipped: drawn all the same, the edge would be covered with
      // the bare vertex colour.
      if (s.Texture) FOutput.Draw(TPrimitive::TriangleStrip, geo[static_cast<size_t>(e)].data(), 4, s);
    }
  }
  if (InfoOverlayEnabled.load()) {
    const auto& lines = FLayout.HeadSoftedgeGuideLines[static_cast<size_t>(CurrentHead)];
    for (int32_t e = seLeft; e <= seBottom; ++e)
      if (preset.GetHeadSoftedgeActive(CurrentHead, e))
        FOutput.Draw(TPrimitive::LineList, lines[static_cast<size_t>(e)].data(), 2, CommonOverlay());
  }
}

// Takes the scene to the head texture and from there to the back buffer. A multisampled scene is
// resolved first, a scene in the intermediate texture is copied with tint and blur, and one
// already in the head texture goes straight on. Where GL draws and the resolve succeeds, the back
// buffer is bound afterwards, and the output outline relies on that.
void TKEL_D3D_Renderer::ComposeHeadTexture() {
  if (!FBackbuffer_RenderTargetTextureData.Target.Exists() ||
      FPassIndex >= static_cast<int32_t>(Backbuffer_RenderTargetTexture.size()))
    return;
  auto& record = Backbuffer_RenderTargetTexture[static_cast<size_t>(FPassIndex)];
  const bool gl = FGLDraws;
  const bool blurPath = FBackbufferTextureEnabled;
  // 1. Resolve the multisampled scene.
  if (FMultisampledBackbuffer.Exists() && CurrentRenderTarget == &FMultisampledBackbuffer) {
    TKEL_RenderTarget* dest = &FBackbuffer_RenderTargetTextureData.Target;
    const bool plain = !blurPath || (BackbufferMotionBlur.load() == 0.0f && BackbufferColor[0] == 1.0f &&
                                     BackbufferColor[1] == 1.0f && BackbufferColor[2] == 1.0f &&
                                     BackbufferColor[3] == 1.0f);
    // Without tint, blur or a wide format the resolve can write into the head texture directly.
    // Otherwise it goes to the intermediate texture, from which the next step copies.
    if (!IsWideBackbufferFormat() && plain) {
      dest = &record.Target;
      FCurrentTargetIsHeadTexture = true;
    }
    // A failed resolve leaves this head out of the frame and turns multisampling off for the
    // initialisation it asks for.
    if (gl && !FOutput.Resolve(&FMultisampledBackbuffer, dest, FHeadTextureWidth, FHeadTextureHeight)) {
      FMultisampleDisabledAfterFailure = true;
      ForceReInit("Multisampled backbuffer drawing failed - switch to no multisampling");
      return;
    }
    CurrentRenderTarget = dest;
  }
  // 3. Back-buffer colour and motion blur: head texture = new x (1 - b) + previous x b.
  if (!FCurrentTargetIsHeadTexture) {
    const float b = blurPath ? std::clamp(BackbufferMotionBlur.load(), 0.0f, 1.0f) : 0.0f;
    if (gl) {
      // The head texture is bound without a clear, since it still holds the previous picture that
      // the blur needs. At b = 0.25 the result is three quarters new picture and one quarter old;
      // at b = 0 the old one vanishes.
      FOutput.Bind(&record.Target, false);
      const double w = FHeadTextureWidth, h = FHeadTextureHeight;
      const float s1 = 1.0f, t1 = 1.0f;
      float amb[4] = {1, 1, 1, 1};
      if (blurPath) {
        amb[0] = (1 - b) * BackbufferColor[0];
        amb[1] = (1 - b) * BackbufferColor[1];
        amb[2] = (1 - b) * BackbufferColor[2];
        amb[3] = (1 - BackbufferColor[3]) * (1 - b);
      }
      // With the blend factor the factor carries the blur, the colour only the tint.
      const uint32_t c = MakeColorARGB(1.0, blurPath ? BackbufferColor[0].load() : 1.0,
                                       blurPath ? BackbufferColor[1].load() : 1.0,
                                       blurPath ? BackbufferColor[2].load() : 1.0);
      (void)amb;
      TKEL_Quad q{};
      // Running from -0.5 to w - 0.5 puts one texel on one pixel, which is why the copy can do
      // without linear filtering.
      const double xy[4][2] = {{-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, -0.5}, {w - 0.5, h - 0.5}};
      const float uv[4][2] = {{0, 0}, {0, t1}, {s1, 0}, {s1, t1}};
      for (int i = 0; i < 4; ++i) {
        q[i].x = static_cast<float>(xy[i][0]);
        q[i].y = static_cast<float>(xy[i][1]);
        q[i].u = uv[i][0];
        q[i].v = uv[i][1];
        q[i].Diffuse = c;
      }
      TOverlayState s;
      s.Texture = FBackbuffer_RenderTargetTextureData.Target.Texture;
      s.Blend = TOverlayBlend::Factor;
      s.BlendFactor = b;
      s.Linear = false;
      FOutput.SetViewport(FLayout.HeadTextureViewport);
      FOutput.Draw(TPrimitive::TriangleStrip, q.data(), 4, s);
    }
  }
  // 4. The head texture onto the back buffer.
  CurrentRenderTarget = nullptr;
  if (!gl) return;
  FOutput.Bind(nullptr, false);
  // The same rule as for the scene's clear: only the first pass of a chain's first visit clears,
  // and later heads are added beside those already there.
  if (FPassInSwapChain == 0 && FSwapChainCycles < FSwapChainCount) {
    FOutput.SetViewport(FLayout.BackbufferViewport);
    FOutput.Clear(0xFF000000, true, 1.0f);
  }
  // 7. (PrepareHeadTextureQuad) The destination is the head's place on the output.
  if (!record.QuadReady) {
    // The quad is worked out once and kept until InitBackbufferTextures clears QuadReady because
    // the viewports may have moved.
    const TKEL_Viewport& unfitted = FLayout.HeadAreasUnfitted[static_cast<size_t>(FPassIndex)];
    const TKEL_Viewport& at0 = FLayout.HeadAreasUnfitted[0];
    record.DestViewport = unfitted;
    const double d = FLayout.HeadTextureBorder;
    const double W = FHeadTextureWidth, H = FHeadTextureHeight;
    const double tw = record.Target.Width, th = record.Target.Height;
    const double s0 = d / W, t0 = d / H;
    // Cuts the border off at both sides. With a border of 8 in a texture 1936 wide, u runs from 8
    // / 1936 to 1928 / 1936, the inner 1920 pixels.
    const double s1 = std::min(1.0, W / tw - d / W), t1 = std::min(1.0, H / th - d / H);
    // The texture holds head 0's area plus the border; it lands on this head's area.
    const double X = unfitted.X, Y = unfitted.Y;
    const double Wd = unfitted.Width, Hd = unfitted.Height;
    (void)at0;
    const double xy[4][2] = {{X - 0.5, Y - 0.5}, {X - 0.5, Y + Hd - 0.5}, {X + Wd - 0.5, Y - 0.5},
                             {X + Wd - 0.5, Y + Hd - 0.5}};
    const double uv[4][2] = {{s0, t0}, {s0, t1}, {s1, t0}, {s1, t1}};
    for (int i = 0; i < 4; ++i) {
      record.Quad[i] = TKEL_OverlayVertex{};
      record.Quad[i].x = static_cast<float>(xy[i][0]);
      record.Quad[i].y = static_cast<float>(xy[i][1]);
      record.Quad[i].u = static_cast<float>(uv[i][0]);
      record.Quad[i].v = static_cast<float>(uv[i][1]);
      record.Quad[i].Diffuse = 0xFFFFFFFF;
    }
    record.QuadReady = true;
  }
  FOutput.SetViewport(record.DestViewport);
  // A warped head carries its soft edges and the overlay layer on its mesh.
  TKEL_WarpConfiguration* warp =
      FHeadFrame[static_cast<size_t>(std::min(CurrentHead, kMaxPresetHeads - 1))].Warp;
  bool warpMasks = false;
  // On success the mesh has already taken the masks and the overlay layer with it, so nothing is
  // left to draw. On false the code goes on and draws the head flat, so its picture still appears.
  if (warp && DrawEditorOverlay(*warp, record, warpMasks)) {
    SoftedgeDrawn = SoftedgeDrawn || warpMasks;
    return;
  }
  TOverlayState s;
  s.Texture = record.Target.Texture;
  s.Color = TStageOp::Modulate;
  // Alpha comes from the opaque vertex colour, so alpha left in the head texture by the scene does
  // not let the cleared back buffer show through.
  s.Alpha = TStageOp::Diffuse;
  s.Blend = TOverlayBlend::Over;
  // At equal size each texel meets one pixel and stays sharp unfiltered; only a scaled head needs
  // linear filtering.
  s.Linear = record.DestViewport.Width != static_cast<uint32_t>(FHeadTextureWidth) ||
             record.DestViewport.Height != static_cast<uint32_t>(FHeadTextureHeight);
  FOutput.Draw(TPrimitive::TriangleStrip, record.Quad.data(), 4, s);
  // 6. Soft edges and the overlay layer at the head's place on the output.
  auto& preset = FPresetManager.EffectivePreset();
  if (IsMultiheadActive() && preset.DrawSoftedgeMasks && !SoftedgeDrawn) {
    SoftedgeDrawn = true;
    FOutput.SetViewport(FLayout.BackbufferViewport);
    DrawSoftedgeMasks(false);
    DrawSoftedgeCenterBrightness();
  }
  if (FBackbuffer_RenderTargetTextureLayer2.Target.Exists() && OverlayDrawn) {
    TOverlayState o;
    o.Texture = FBackbuffer_RenderTargetTextureLayer2.Target.Texture;
    o.Color = TStageOp::Texture;
    o.Alpha = TStageOp::Texture;
    o.Blend = TOverlayBlend::AlphaOver;
    // Where no overlay was drawn the layer still has alpha 0 from its clear, and those pixels are
    // left out.
    o.AlphaTestGreaterZero = true;
    FOutput.SetViewport(record.DestViewport);
    FOutput.Draw(TPrimitive::TriangleStrip, record.Quad.data(), 4, o);
  }
}

// A negative head counts as head 0. For a head beyond the layout HasArea is not set, so the caller
// has to test it before using the viewports.
TKEL_WarpEditorContent TKEL_D3D_Renderer::EditorContent(int32_t head, bool captureRequested) const {
  TKEL_WarpEditorContent c;
  const size_t h = static_cast<size_t>(std::max(0, head));
  if (h < FLayout.HeadViewports.size() && h < FLayout.HeadAreas.size()) {
    c.HasArea = true;
    c.HeadViewport = FLayout.HeadViewports[h];
    c.HeadArea = FLayout.HeadAreas[h];
    c.BackbufferWidth = std::max(1, FBackbufferRect.Width());
    c.BackbufferHeight = std::max(1, FBackbufferRect.Height());
  }
  if (!IsMultiheadActive() && !FWarpManager.GlobalWarpEnabled()) return c;
  // A head without a texture of its own gets the name of the intermediate texture. A head that has
  // one gets its name only when a capture was requested; otherwise Picture stays as constructed.
  if (h >= Backbuffer_RenderTargetTexture.size())
    c.Picture = FBackbuffer_RenderTargetTextureData.Target.Texture;
  else if (captureRequested)
    c.Picture = Backbuffer_RenderTargetTexture[h].Target.Texture;
  return c;
}

// Draws the head texture through the head's warp mesh. It lays out the soft-edge bands, has the
// mesh prepared for them, and hands picture, masks and overlay layer to a single Draw. When there
// is no device or no mesh it returns false before drawing anything.
bool TKEL_D3D_Renderer::DrawEditorOverlay(TKEL_WarpConfiguration& warp, const TDrawBackbuffer_RenderTargetData& head,
                                       bool& masksDrawn) {
  masksDrawn = false;
  platform::IRenderDevice* device = FDeviceReady.load();
  if (!device) return false;
  auto& preset = FPresetManager.EffectivePreset();
  const TKEL_Viewport& vp = head.DestViewport;
  // The border is made up for over the head's own place: each head is the back buffer of
  // its projector.
  const TKEL_WarpOutputBorder border{FLayout.HeadTextureBorder, static_cast<int32_t>(vp.Width),
                                     static_cast<int32_t>(vp.Height)};
  const size_t h = static_cast<size_t>(CurrentHead);
  // True only when the layout tables used below have an entry for this head. Otherwise the head is
  // still warped, but without bands and masks.
  const bool multihead = IsMultiheadActive() && CurrentHead < preset.AdaptersCount() &&
                         h < FLayout.HeadSoftedgeGeometry.size() && h < FLayout.HeadSoftedgeStart.size();
  // A warped head's bands are laid out in the pixels of its head texture, which the mesh's
  // picture coordinates span, at the place of the first head's picture: moved to where
  // this head's picture lies in its texture.
  TKEL_SoftedgeCoordInputs bands;
  if (multihead && h < FLayout.HeadViewports.size()) {
    // With the first head's viewport at x = 8 and this one's at x = 40, dx is 32, and the left and
    // right bands move by 32 pixels.
    const float dx = static_cast<float>(FLayout.HeadViewports[h].X) - static_cast<float>(FLayout.HeadViewports[0].X);
    const float dy = static_cast<float>(FLayout.HeadViewports[h].Y) - static_cast<float>(FLayout.HeadViewports[0].Y);
    const auto* config = preset.GetHead(CurrentHead);
    bands.Width = FHeadTextureWidth;
    bands.Height = FHeadTextureHeight;
    bands.HeadWidth = static_cast<int32_t>(vp.Width);
    bands.HeadHeight = static_cast<int32_t>(vp.Height);
    const auto& geo = FLayout.HeadSoftedgeGeometry[h];
    for (int32_t e = seLeft; e <= seBottom; ++e) {
      TKEL_SoftedgeBand& band = bands.Edges[e];
      band.Active = preset.GetHeadSoftedgeActive(CurrentHead, e);
      const TKEL_Quad& q = geo[static_cast<size_t>(e)];
      // Edges up to seRight are measured along x, from corner 0 to corner 2 of the quad; the
      // others along y, from corner 0 to corner 1.
      band.Start = e <= seRight ? q[0].x + dx : q[0].y + dy;
      band.End = e <= seRight ? q[2].x + dx : q[1].y + dy;
      band.Hi = static_cast<float>(FLayout.HeadSoftedgeStart[h][static_cast<size_t>(e)]);
      band.Lo = static_cast<float>(FLayout.HeadSoftedgeEnd[h][static_cast<size_t>(e)]);
      if (config && config->SoftedgeMaskWarp_Enabled[e]) band.MaskWarp = config->SoftedgeMaskWarpConfig[e];
    }
  }
  // Outside multihead, head -1 and null bands are passed, so the mesh is asked for without soft
  // edges.
  const TKEL_WarpMeshRecord* rec =
      FWarpMeshes.Prepare(warp, multihead ? CurrentHead : -1, false, device->Generation(), border, multihead ? &bands : nullptr);
  if (!rec) {
    LogRendererMessage("TKEL_WarpConfiguration.Prepare exception: the warp mesh could not be made");
    return false;
  }
  // Restarts the count that RenderFrame takes down by one with each frame.
  if (rec->Rebuilt) FFullClearFrameCount = kFullClearFramesAfterMeshRebuild;
  TKEL_WarpDrawInputs in;
  in.Picture = head.Target.Texture;
  in.Viewport = vp;
  if (multihead && preset.DrawSoftedgeMasks) {
    const auto& masks = FHeadFrame[std::min(h, static_cast<size_t>(kMaxPresetHeads - 1))].Masks;
    for (int32_t e = seLeft; e <= seBottom; ++e) {
      if (!bands.Edges[e].Active) continue;
      TKEL_SoftedgeMaskConfiguration* mask = masks[static_cast<size_t>(e)];
      // An active edge without a mask still takes a place, with texture 0, so the masks after it
      // stay in step with the active bands.
      in.Masks[in.MaskCount++] = mask ? mask->GetMaskTexture() : 0;
    }
    masksDrawn = true;
  }
  if (FBackbuffer_RenderTargetTextureLayer2.Target.Exists() && OverlayDrawn)
    in.Overlay = FBackbuffer_RenderTargetTextureLayer2.Target.Texture;
  if (warp.UseDepthBuffer) {
    glClearDepth(1.0);
    // glClear respects the depth write mask: were it off, the old depth values would remain and
    // could hide parts of the mesh.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  return FWarpMeshes.Draw(*rec, in);
}

// Returns false, leaving caps untouched, until BeginImageDrawPass has made the pipeline once. The
// values are copied out under the lock, so the caller holds no reference to shared data.
bool TKEL_D3D_Renderer::GetDeviceParameterCaps(TKEL_DeviceParameterCaps& caps) const {
  std::lock_guard<std::mutex> guard(FDeviceCapsLock);
  if (!FDeviceCaps) return false;
  caps = *FDeviceCaps;
  return true;
}

// The shared GL objects are made once in the drawing context; a failed compile is logged
// once and the images are not drawn (their Draw needs the pipeline).
void TKEL_D3D_Renderer::BeginImageDrawPass() {
  TKEL_ImageDrawEnvironment& env = *FImageDrawEnvironment;
  // The failure flag keeps a broken compile from being repeated in each pass. ReleaseImageDrawing
  // clears it, which gives the next context a new try.
  if (!FImageDrawPipeline && !FImageDrawPipelineFailed) {
    auto pipeline = std::make_unique<TKEL_ImageDrawPipeline>();
    std::string messages;
    if (pipeline->Create(messages)) {
      FImageDrawPipeline = std::move(pipeline);
      env.Caps = GLDeviceParameterCaps();
      std::lock_guard<std::mutex> guard(FDeviceCapsLock);
      FDeviceCaps = std::make_shared<const TKEL_DeviceParameterCaps>(env.Caps);
    } else {
      FImageDrawPipelineFailed = true;
      LogRendererMessage("Image drawing: the fixed-function programs failed: " + messages);
    }
  }
  env.Pipeline = FImageDrawPipeline.get();
  env.Devices = ImageDrawDevices.load();
  // The statistics cover a whole frame, so only the first pass resets them.
  if (FPassIndex == 0) env.Statistics = {};
  TakeRendererPass(env, *this);
  // The objects draw into the scene's viewport (the pass set only its scissor).
  const TKEL_Viewport& vp = FLayout.HeadViewports[static_cast<size_t>(CurrentViewportIndex)];
  glViewport(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
             static_cast<GLsizei>(vp.Height));
}

void TKEL_D3D_Renderer::ReleaseImageDrawing(bool glCurrent) {
  // The environment merely borrows the pipeline. Its pointer is cleared before the owner gives the
  // pipeline up, so it does not point to a deleted object.
  FImageDrawEnvironment->Pipeline = nullptr;
  FImageDrawPipelineFailed = false;
  // Without the context its names went with it: only the record is freed.
  if (glCurrent) FImageDrawPipeline.reset();
  else (void)FImageDrawPipeline.release();
}
