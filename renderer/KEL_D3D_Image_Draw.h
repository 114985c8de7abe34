#pragma once
// Drawing an image object into the current head pass: what the drawing keeps between
// frames (the per-frame flags and the recorded state block), what the pass gives it (the
// environment), and the GL objects all images draw through (the fixed-function effect
// and the shared stream buffer of 6144 vertices).
//
// Threads: render thread only, inside a head pass with the renderer's context current.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "renderer/KEL_D3D_ImageGrid.h"
#include "renderer/KEL_D3D_Image_DrawStates.h"

class TKEL_D3D_Renderer;
class TKEL_GLEffect;
class TKEL_ShaderRendering_Effect;

// The framebuffers the drawing keeps over the loaded render targets (0: none); what it
// draws is the image's loaded content itself. Render-target stages: a framebuffer that
// draws into the stage's texture, one into the copy the later heads of a frame take, a
// multisampled one that the redirected objects draw into instead (resolved into the target
// on the first draw of the next frame) and one into the motion-blur texture. The effect's
// pass targets: one per target, and a multisampled one that pass 0 renders into.
struct TKEL_D3D_ImageFramebuffers {
  std::array<uint32_t, 3> TargetFramebuffer{}, TargetFramebuffer2{}, TargetMSFramebuffer{}, MotionBlurFramebuffer{};
  std::vector<uint32_t> PassFramebuffers;
  uint32_t PassMSFramebuffer = 0;
  // The content (its serial) and the context (of that device generation) the drawing
  // made them for; a context of none: made elsewhere, left as they are until the content
  // changes.
  uint32_t ContentSerial = 0;
  void* Context = nullptr;
  int32_t Generation = 0;
  std::vector<uint32_t> Names() const;  // those made (none of 0)
};

// A triangle of the depth-sorted mode: farthest (smallest rhw) first, ties by index.
struct TKEL_SortedTriangle {
  float Depth = 0;
  int32_t Index = 0;
  bool Visible = false;
};

// The image's drawing-side state.
struct TKEL_D3D_ImageDrawState {
  bool FirstDrawOfFrame = false;
  bool LastHeadOfFrame = false;
  bool FramePrepared = false;
  int32_t StagesSet = 0;
  TKEL_ObjectStateBlock StateBlock;
  // The effect's technique and recorded parameters, for the load generation they were
  // looked up and recorded in.
  int32_t EffectGeneration = -1;
  uintptr_t Technique = 0, ParameterBlock = 0;
  TKEL_D3D_ImageFramebuffers Framebuffers;
  // What the last Draw did: whether it counted as drawn; the forced reloads it asked for.
  bool LastDrawn = false;
  int32_t ForcedReloads = 0;
  // Components (x, y, z, then u and v of the three stages) a modifier wrote in this
  // frame, that are computed anew, that a used modifier targets, and that held modifier
  // output after the last frame.
  std::array<bool, 9> ModifiedNow{}, RefreshNow{}, UsedNow{}, ModifiedBefore{};
  bool GeometryChanged = false;
  uint8_t PreviousInvertNormals = 0;
  // The depth-sorted mode's order and its batch of vertices (kept to spare the frames
  // their allocations).
  std::vector<TKEL_SortedTriangle> TrianglesSorted;
  std::vector<TKEL_D3D_Vertex> LightLine;  // the highlight's line to its light
  std::vector<TKEL_D3D_Vertex> SortedBatch;
  std::vector<TKEL_D3D_Vertex> SortedObjectVertices;  // a model's or a text's, in the object's space
  std::vector<uint32_t> SortedObjectTextures;         // one a triangle
  std::vector<TKEL_D3D_Vertex> MeshBatch;  // a mesh subset's triangles, unindexed
};

// The frame's statistics the drawing adds to.
struct TKEL_FrameDrawStatistics {
  int32_t Objects = 0, Triangles = 0, Textures = 0, SortedTriangles = 0, LitTriangles = 0, MaxLights = 0;
};

// The fixed-function effect and the shared stream buffer, made in the drawing's context.
class TKEL_ImageDrawPipeline {
 public:
  static constexpr int32_t kStreamVertices = 6144;
  TKEL_ImageDrawPipeline();
  ~TKEL_ImageDrawPipeline();
  TKEL_ImageDrawPipeline(const TKEL_ImageDrawPipeline&) = delete;
  TKEL_ImageDrawPipeline& operator=(const TKEL_ImageDrawPipeline&) = delete;
  // Needs the context current; false with the compiler's text.
  bool Create(std::string& messages);
  TKEL_GLEffect* FixedFunction() const { return fixed_.get(); }
  // Binds the stream's vertex layout; Unbind also drops the stage samplers.
  void Bind();
  void Unbind();
  // A stage's sampler states (stages 0 to 3), bound to its unit.
  void SetSampler(int stage, const TKEL_ObjectSamplerState& sampler, bool hasMips, bool anisotropic);
  // The stage's sampler on another unit as well (stage 0's on its array's unit).
  void ShareSampler(int stage, int unit);
  // Vertices in chunks of at most the buffer: appended behind the write offset without
  // waiting for the GPU, restarted on an orphaned buffer when the chunk does not fit.
  // Before each chunk's draw: where it begins in the stream and the vertices done before.
  using TChunkStart = std::function<void(int32_t startVertex, int32_t done)>;
  void DrawTriangles(const TKEL_D3D_Vertex* vertices, int32_t count, uint32_t mode, const TChunkStart& chunkStart = {});
  // A quad over the viewport in clip space, coordinates (0, 0) at the top left to (u, v).
  void DrawViewportQuad(float u, float v);
  // The texture over the whole framebuffer, which keeps the share blur of what it held
  // (0: a plain copy).
  void BlendTextureIntoFramebuffer(uint32_t framebuffer, int32_t width, int32_t height, float blur, uint32_t texture);
  // A 1 x 1 white texture: a stage without a texture samples white, as the stages do
  // where no texture is set.
  uint32_t WhiteTexture() const { return white_; }
  int32_t WriteOffsetVertices() const { return startVertex_; }
  int32_t Restarts() const { return restarts_; }

 private:
  // Vertex arrays are not shared between contexts: one for each context that drew.
  uint32_t VertexArrayOfCurrentContext();
  std::unique_ptr<TKEL_GLEffect> fixed_;
  std::vector<std::pair<void*, uint32_t>> vaos_;
  uint32_t vbo_ = 0, white_ = 0;
  std::array<uint32_t, 4> samplers_{};  // the three stages and the pass texture's stage 3
  int32_t startVertex_ = 0, restarts_ = 0;
};

// What the head pass gives an image's drawing.
struct TKEL_ImageDrawEnvironment {
  bool Ready = true;
  int32_t HeadIndex = 0, HeadCount = 1;
  // The modifier job's threads (none: the render thread alone).
  std::function<void(const std::function<void()>&)> HelperRunner;
  int32_t ModifiedVertices = 0;  // frame statistics
  bool MultiheadActive = false, CurrentHeadIsRightEye = false;
  bool EditHighlight = false;
  int32_t ForcedVisibleObjectID = -1;
  uint32_t FrameStartTick = 0;
  IKEL_ImageDrawDevices* Devices = nullptr;
  TKEL_DeviceParameterCaps Caps;
  // The camera of the pass: the renderer's SetupCamera for the scene's camera (eye
  // selection, camera, override, aspect); without it View and Projection stay as set.
  std::function<void(uint8_t, TKEL_Camera&, bool, double)> SetupCamera;
  TMatrix4 View = IdentityMatrix, Projection = IdentityMatrix;
  std::array<float, 4> SceneAmbient{0, 0, 0, 0};
  TKEL_FrameDrawStatistics Statistics;
  TKEL_ImageDrawPipeline* Pipeline = nullptr;
  // The built-in effect (UseShaders); none: objects without an own effect draw through
  // the fixed-function programs.
  TKEL_GLEffect* BuiltInEffect = nullptr;
  // The global device's curvilinear-projection switch, and the scene camera's position.
  bool CurvilinearProjection = false;
  TVector3 CameraPosition{0, 0, -2};
};

// The environment of the renderer's current head pass: readiness, heads and the stereo
// eye, the edit highlight, the frame's start, the built-in effect, the camera (and the
// hook that sets it up) and the helper threads. Render thread, device lock held.
void TakeRendererPass(TKEL_ImageDrawEnvironment& env, TKEL_D3D_Renderer& renderer);

// The highlight's axis lines: table 0, 1, 2 runs along x, y, z (501 vertices).
const std::vector<TKEL_D3D_Vertex>& AxisLineTable(int axis);

// Draws one small triangle through every pass of a freshly linked effect, off screen in the
// calling thread's context, with a texture on each of its samplers: a software GL finishes
// compiling a program only at its first draw, which would otherwise fall to the render
// thread in the frame where the effect's object first appears. The context must be current.
void WarmUpEffectPrograms(TKEL_GLEffect& effect);

// A picture's first draw rehearsed on the loader's context: a software GL compiles its
// variant of a program for the draw's whole state (blending, depth, samplers, the
// texture's format and sides, the target's formats) at the first draw with that state, and
// only its shader cache carries the result over to another context. So the object's
// freshly uploaded texture is drawn once, with the states its draw status gives and an
// effect made from the same source as the one that will draw it, into a small target of
// the scene target's formats, before the object counts as loaded.
struct TKEL_ImageWarmUpDraw {
  TLumaGRID_ObjectDrawStatus Status;  // the object's, as last handed to it
  std::array<uint32_t, 3> Textures{};  // the stages' (stage 0: its first tile, or the tiles' array)
  bool Layered = false;
  int32_t ArrayLevels = 1, TileTriangles = 1;
  bool ShaderCoordinates = false;
  uint32_t ColourFormat = 0, DepthFormat = 0;  // GL internal formats (depth 0: none)
  int32_t Samples = 0;
};
// Draws through every state program the effect would use for it; the effect is the
// calling thread's own. The context must be current.
void WarmUpImageDraw(const TKEL_ImageWarmUpDraw& draw, TKEL_GLEffect& effect);
// The effect of the texture stages that objects without an effect draw through (when the
// built-in effect is off); none with the compiler's text.
std::unique_ptr<TKEL_GLEffect> CreateStagesEffect(std::string& messages);

// The caps of the current GL context, as the tables' rows know them.
TKEL_DeviceParameterCaps GLDeviceParameterCaps();
