#pragma once
// An image object drawn through a shader effect: the parameters set before the state
// recording and before every pass, the parameter block recorded next to the state block,
// and the chain of passes through the image's pass targets.
//
// Threads: render thread only, inside the image's Draw with the context current.
#include <array>
#include <cstdint>
#include <functional>

#include "renderer/KEL_D3D_Image_DrawStates.h"
#include "renderer/effects/KEL_GLEffect.h"

struct TKEL_D3D_ImageContent;
struct TKEL_D3D_ImageFramebuffers;

// "matWorld", "matView", "matViewIT", "matWorldView", "matWorldViewIT", "matProjection"
// and "matWorldViewProj" from the current transforms.
void SetEffectMatrices(TKEL_GLEffect& effect, const TMatrix4& world, const TMatrix4& view, const TMatrix4& projection);

struct TKEL_EffectCommonValues {
  TMatrix4 World = IdentityMatrix, View = IdentityMatrix, Projection = IdentityMatrix;
  bool CurvilinearProjection = false;
  TVector3 CameraPosition{0, 0, -2};
};
// 1 (S_FALSE) without an effect.
int32_t SetCommonEffectParameters(TKEL_GLEffect* effect, const TKEL_EffectCommonValues& values);

// What the parameter block is recorded from.
struct TKEL_EffectBlockInputs {
  const TLumaGRID_ObjectDrawStatus* Status = nullptr;
  const TKEL_D3DMaterial* Material = nullptr;
  const TKEL_ObjectStateBlock* States = nullptr;
  const TKEL_D3D_ImageContent* Content = nullptr;
  const std::array<TMatrix4, 3>* StageMatrices = nullptr;
  bool BuiltIn = false;  // the built-in effect gets no image or shader values
};
// Deletes the old block and records a new one; its handle (0 when recording failed).
TKEL_GLEffect::THandle RecordEffectParameterBlock(TKEL_GLEffect& effect, TKEL_GLEffect::THandle old,
                                                  const TKEL_EffectBlockInputs& in);

// The passes of the current technique. Pass 0 draws the object (drawObject), every later
// pass a quad over the viewport that reads the pass before it; with pass targets, pass 0
// goes into the first target (its multisampled twin when there is one) and the last pass
// into the framebuffer that was bound before. Only as many passes run as the targets
// allow; reloadNeeded tells that the technique now has more. beforePass sets the common
// parameters again.
struct TKEL_EffectPassChain {
  std::function<void()> DrawObject;
  std::function<void(uint32_t pass)> BeforePass;
  std::function<void(float u, float v)> DrawViewportQuad;
  // Sets the sampler of stage 3 once pass 0's result is bound there.
  std::function<void()> PassTextureSampler;
  bool UsePassTargets = true;  // the object's own effect
  bool ReloadNeeded = false;
  uint32_t PassesRun = 0;
};
void RunEffectPasses(TKEL_GLEffect& effect, const TKEL_D3D_ImageContent& content,
                     const TKEL_D3D_ImageFramebuffers& framebuffers, TKEL_EffectPassChain& chain);
