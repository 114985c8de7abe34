#pragma once
// The GL side of the output passes: render-target textures with their framebuffers, one
// small program that draws the 32-byte pre-transformed vertices in pixel coordinates
// (D3D's half-pixel rule kept, so outlines and quads land on the same pixels), the
// blend and texture-stage states of those passes as uniforms, clears and resolves.
//
// Pixel rows: every texture holds its rows bottom-up as GL does, and a texture v of 0 is
// the top row, as in the layout's tables; uploads of top-down pictures turn them over.
//
// Threads: textures may be made and cleared on any thread whose device context is
// current; drawing runs on the render thread only, whose framebuffer, program and vertex
// objects live in its context and are made again after a new device.
#include <cstdint>
#include <thread>
#include <vector>

#include "renderer/KEL_HeadLayout.h"

// A render target: a colour texture (or, multisampled, a renderbuffer) and an optional
// depth renderbuffer.
struct TKEL_RenderTarget {
  uint32_t Texture = 0;
  uint32_t ColorBuffer = 0;  // multisampled colour
  uint32_t Depth = 0;
  int32_t Width = 0, Height = 0, Samples = 0;
  uint32_t Format = 0;  // GL internal format
  bool DepthHasStencil = false;
  bool Exists() const { return Texture != 0 || ColorBuffer != 0; }
};

enum class TOverlayBlend { Off, Over /*one, inv. src alpha*/, AlphaOver /*src alpha, inv. src alpha*/, Factor };
enum class TStageOp { Modulate, Diffuse, Texture };

struct TOverlayState {
  uint32_t Texture = 0;  // 0: none (white)
  TStageOp Color = TStageOp::Modulate;
  TStageOp Alpha = TStageOp::Modulate;
  TOverlayBlend Blend = TOverlayBlend::Over;
  float BlendFactor = 0;
  bool AlphaTestGreaterZero = false;
  bool Linear = true;
  bool Clamp = true;
};

enum class TPrimitive { TriangleStrip, LineStrip, LineList, TriangleList };

class TKEL_OutputPassesGL {
 public:
  ~TKEL_OutputPassesGL();

  // ---- Resources (any thread with the context current) ----
  bool CreateTarget(TKEL_RenderTarget& target, int32_t width, int32_t height, uint32_t glFormat, int32_t samples,
                    bool depth, uint32_t depthFormat);
  void ReleaseTarget(TKEL_RenderTarget& target);
  // A texture from top-down RGBA rows.
  uint32_t CreateTexture(int32_t width, int32_t height, const uint8_t* rgbaTopDown);
  void DeleteTexture(uint32_t& texture);
  void ClearTarget(const TKEL_RenderTarget& target, uint32_t argb);
  // Rows top-down (RGBA) of a target.
  bool ReadTarget(const TKEL_RenderTarget& target, std::vector<uint8_t>& rgba);

  // ---- Render thread ----
  // At the start of a frame, with the back buffer bound by the device; generation is the
  // device's (a new device drops the context objects of the old one).
  bool BeginFrame(int32_t generation, int32_t backbufferWidth, int32_t backbufferHeight);
  // null: the back buffer.
  bool Bind(const TKEL_RenderTarget* target, bool withDepth);
  bool BoundToBackbuffer() const { return boundTarget_ == nullptr; }
  void SetViewport(const TKEL_Viewport& vp);
  void Clear(uint32_t argb, bool depth, float z);
  void ClearRGBA(const float rgba[4], bool depth, float z);
  void Draw(TPrimitive primitive, const TKEL_OverlayVertex* vertices, int32_t count, const TOverlayState& state);
  // Copies a rectangle (origin, size) of one target into the same place of another.
  bool Resolve(const TKEL_RenderTarget* source, const TKEL_RenderTarget* dest, int32_t width, int32_t height);
  void EndPass();

 private:
  bool EnsureContextObjects();
  int32_t TargetHeight() const;
  void ForgetContextObjects();

  int32_t generation_ = -1;
  std::thread::id thread_;
  uint32_t program_ = 0, vao_ = 0, vbo_ = 0, fbo_ = 0, readFbo_ = 0;
  int32_t uTarget_ = -1, uUseTexture_ = -1, uColorOp_ = -1, uAlphaOp_ = -1, uAlphaTest_ = -1;
  uint32_t backFbo_ = 0;
  int32_t backWidth_ = 1, backHeight_ = 1;
  const TKEL_RenderTarget* boundTarget_ = nullptr;
  TKEL_Viewport viewport_;
};
