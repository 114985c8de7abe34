#pragma once
// The render object of one LumaGRID object device: what it is to show (one value record,
// kept as wanted and as loaded), the comparisons that decide whether a change needs a
// load, and the drawer that owns the image for its object device.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "renderer/KEL_D3D_Image_Content.h"
#include "renderer/KEL_D3D_Image_Draw.h"
#include "renderer/KEL_D3D_ImageLoadStatistics.h"
#include "renderer/KEL_D3D_Object.h"

class TKEL_Bitmap;
class TKEL_GLEffect;
struct TKEL_EffectCommonValues;
struct TKEL_FixedFunctionState;
class TKEL_D3D_Image;
struct TKEL_ImageLoadPass;

// The media object whose video a video stage shows; the media layer implements it.
class IKEL_MediaDataObject {
 public:
  virtual ~IKEL_MediaDataObject() = default;
  virtual void AddUser(void* user) = 0;
  virtual void RemoveUser(void* user) = 0;
  // Released already: never to be registered as an image's media.
  virtual bool IsReleased() const = 0;
  virtual bool IsEqualTo(const IKEL_MediaDataObject& other, bool ignorePositions, bool ignoreFilters,
                         bool ignoreNames) const = 0;
  // What a load reads of its streams.
  struct TStreams {
    bool HasVideo = false, HasAudio = false;
    bool Loop = false;            // a loop or playlist object
    int32_t VideoWidth = 0, VideoHeight = 0;  // the video rectangle
    double VideoAspect = 0;
    bool VideoBottomUp = false;   // rows stored bottom-up
    std::string SourceFileName;
  };
  virtual TStreams Streams() const { return {}; }
};

inline constexpr int kImageStages = 3;  // the image, mask 1, mask 2

struct TKEL_D3D_ImageValues {
  TKEL_D3D_ImageLoadStatisticsRef Statistics;  // not compared
  TKEL_D3D_Image* SourceImage = nullptr;
  uint8_t LayoutType = 0;  // 0 grid, 1 3D mesh, 2 text
  std::string ThreeDeeModelFile;
  uint8_t ThreeDeeModelLoadOwnTextures = 1;
  uint8_t ThreeDeeModelAutoScale = 1;
  std::array<uint8_t, kImageStages> ThreeDeeModelTexCalcOp{};
  std::array<uint8_t, kImageStages> ThreeDeeModelAutoCorrectTexCoords{1, 0, 0};
  int32_t SurfaceFontType = 1;
  std::string SurfaceFontName = "Arial";
  int32_t SurfaceFontHeight = 12;
  uint8_t SurfaceFontPitch = 0;
  uint8_t SurfaceFontStyle = 0;
  std::string SurfaceFont_Text;
  uint8_t UseThumbnailSize = 0;
  uint8_t ImageForm = 3;
  int32_t NumSubQuadratsPerTextureX = 1;
  int32_t NumSubQuadratsPerTextureY = 1;
  uint8_t MultiheadVisibility = 0;
  TKEL_Bitmap* ZImage = nullptr;
  std::array<int32_t, kImageStages> StageFormat{};
  std::array<TKEL_Bitmap*, kImageStages> StageBitmap{};
  std::array<float, kImageStages> StageAspect{};
  std::array<int32_t, kImageStages> StageTextureSize{256, 256, 256};
  std::array<int32_t, kImageStages> StageMipLevels{1, 1, 1};
  float ImageWorldAspectRatio = 0;
  uint8_t ImageTouchFromOutside = 0;
  uint8_t ImageRendertargetNonSquare = 0;
  int32_t MaxImageWidth = 0;
  int32_t MaxImageHeight = 0;
  std::array<uint8_t, kImageStages> VideoPlayback{};
  std::array<uint8_t, kImageStages> Rendertarget{};
  std::array<int32_t, kImageStages> RenderTarget_MotionBlurTextureFormat{};
  std::array<int32_t, kImageStages> RenderTarget_DepthBufferFormat{};
  IKEL_MediaDataObject* MediaData = nullptr;
  uint8_t Reserved = 0;  // curvilinear projection: 0 global switch, 1 on, else off
  uint8_t ShaderRendering = 0;
  std::string ShaderFile;
  std::string ShaderTechniqueToUse;
  // The effect render-target block, compared as one.
  int32_t EffectTargetOption = 0;
  int32_t ShaderRenderTarget_Format = 21;
  uint8_t ShaderRenderTarget_SizeOfBackbuffer = 1;
  int32_t ShaderRenderTarget_SizeX = 0;
  int32_t ShaderRenderTarget_SizeY = 0;
};

// The record that stands for no content.
const TKEL_D3D_ImageValues& EmptyImageValues();

// Whether b loads the same content as a; ignoreMinor leaves out what only drawing uses.
bool SameImageLoadValues(const TKEL_D3D_ImageValues& a, const TKEL_D3D_ImageValues& b, bool ignoreMinor);
bool SameImageVideoValues(const TKEL_D3D_ImageValues& a, const TKEL_D3D_ImageValues& b, bool ignorePositions);

class TKEL_Object_Drawer;

class TKEL_D3D_Image : public TKEL_D3D_Object {
 public:
  TKEL_D3D_Image(TKEL_D3D_Renderer* renderer, TKEL_Object_Drawer& drawer, int32_t id);
  ~TKEL_D3D_Image() override;

  // What the object device wants shown; requests a load when it differs from what is
  // loaded.
  void SetWantedValues(const TKEL_D3D_ImageValues& values);
  void SetLoadedValues(const TKEL_D3D_ImageValues& values);
  // Clears the Reprepared flags of the record's pictures; true when one was set.
  virtual bool TakeBitmapRefreshFlags(const TKEL_D3D_ImageValues& values);

  bool HasPendingChanges() override;
  bool NeedsLoad() override;
  void ClearContent() override;
  void Unload() override;
  // Once a frame before drawing (KEL_D3D_Image_Prepare.cpp): modifiers and mask
  // coordinates brought up to date; true when the image is drawn in this frame.
  bool PrepareDraw() override;
  // The end of every load or unload: the render side may take the content over.
  void PublishContent();
  // The draw status the device hands over each frame, kept while a load is due: the
  // loader rehearses the first draw with its states.
  void KeepDrawStatus(const TLumaGRID_ObjectDrawStatus& status);

  TKEL_D3D_ImageValues WantedValues() const;
  TKEL_D3D_ImageValues LoadedValues() const;
  TKEL_Object_Drawer& Drawer;

  // ---- Loading (KEL_D3D_Image_Load.cpp) ----
  bool LoadObject() override;
  // Gives back everything a load made (the Unload steps of the content).
  void ReleaseContent();
  TKEL_D3D_ImageContent Content;  // under ContentMutex
  // ----

  std::array<uint8_t, kImageStages> StageModifierRefresh{};
  // An image sharing these tiles samples each as a texture of its own (its own effect, a
  // model or a text): the loads make no tile array from then on.
  std::atomic<bool> SeparateTiles{false};
  std::array<int32_t, kImageStages> StageLastMipLevels{1, 1, 1};

  // ---- Drawing (KEL_D3D_Image_Draw.cpp) ----
  // Into the current head pass, after this frame's PrepareDraw returned true.
  void Draw() override;
  void ResetFramePrepared() { DrawState.FramePrepared = false; }
  TKEL_D3D_ImageDrawState DrawState;

 private:
  friend class TKEL_Object_Drawer;
  void DrawHighlight(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& status);
  // LoadObject's steps, in the order it takes them.
  bool KeepLoadedContent();
  void ReleaseVideoPlayers();
  void TakeWantedValues(TKEL_ImageLoadPass& load);
  void ReleaseLastLoad(TKEL_ImageLoadPass& load);
  void ShareSourceContent(TKEL_ImageLoadPass& load);
  void LoadModelOrText(TKEL_ImageLoadPass& load);
  void LoadMesh(TKEL_ImageLoadPass& load);
  void LoadText(TKEL_ImageLoadPass& load);
  void LayOutTiles(TKEL_ImageLoadPass& load);
  void LoadMaskStages(TKEL_ImageLoadPass& load);
  void LoadStageZero(TKEL_ImageLoadPass& load);
  void FitStageZeroContent(TKEL_ImageLoadPass& load);
  void BuildStageZeroTiles(TKEL_ImageLoadPass& load);
  void LinkGrid(TKEL_ImageLoadPass& load);
  void AttachVideo(TKEL_ImageLoadPass& load, const platform::TGLName& texture, bool clipToVideo);
  void RehearseFirstDraw(TKEL_GLEffect& effect, bool shaderCoordinates);
  void WarmUpFirstDraw(TKEL_ImageLoadPass& load);
  void LoadEffectAndPassTargets(const TKEL_D3D_ImageValues& v);
  void RecordLoadStatistics(bool result, const TKEL_D3D_ImageValues& v, uint32_t startTick);
  // Draw's steps, in the order it takes them.
  bool SharedContentMatches(const TKEL_D3D_ImageValues& loaded);
  std::array<uint32_t, 3> StageTextures(TKEL_ImageDrawPipeline& pipe, const TLumaGRID_ObjectDrawStatus& st);
  bool SelectEffect(TKEL_ImageDrawEnvironment& env, const TKEL_D3D_ImageValues& loaded,
                    std::shared_ptr<TKEL_GLEffect>& own, TKEL_GLEffect*& effect);
  void RecordStatesIfChanged(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& st,
                             const TKEL_D3D_ImageValues& loaded, const TMatrix4& world,
                             const std::array<uint32_t, 3>& tex, TKEL_GLEffect* effect, bool builtIn);
  TKEL_D3D_Image* RedirectTarget(TKEL_ImageDrawEnvironment& env, const TLumaGRID_ObjectDrawStatus& st);
  bool ApplyDrawStates(TKEL_ImageDrawEnvironment& env, const TMatrix4& world, const std::array<uint32_t, 3>& tex,
                       TKEL_FixedFunctionState& ff);
  bool DrawObjectGeometry(TKEL_ImageDrawEnvironment& env, const TLumaGRID_ObjectDrawStatus& st,
                          const TKEL_D3D_ImageValues& loaded, const TMatrix4& world, uint32_t stage0,
                          TKEL_GLEffect& chosen, TKEL_GLEffect* effect, const TKEL_EffectCommonValues& common,
                          TKEL_FixedFunctionState& ff);
  bool RunDrawPasses(TKEL_ImageDrawEnvironment& env, TKEL_GLEffect& chosen, TKEL_GLEffect* effect, bool builtIn,
                     const TKEL_EffectCommonValues& common, std::function<void()> drawObject);
  void ApplyModifiers(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& status);
  void UpdateStageCoordinates(TKEL_ImageDrawEnvironment& env, TLumaGRID_ObjectDrawStatus& status);
  // The framebuffers over the loaded render targets and pass targets, made anew when the
  // content or the context changed. Render thread, context current.
  void MakeFramebuffers();
  // Hands the framebuffers to the renderer, which deletes them in their own context.
  void LetFramebuffersGo();
  // Depth-sorted, farthest first: the grid's triangles and the model's or the text's.
  bool DrawSortedTriangles(TKEL_ImageDrawEnvironment& env, const TMatrix4& world, uint32_t stage0,
                           const std::string& text, TKEL_GLEffect& pass, TKEL_FixedFunctionState& ff);
  // A model's or a text's triangles in the object's space, with the stage-0 texture of
  // each triangle (as their own drawing binds it).
  void CollectObjectTriangles(TKEL_ImageDrawEnvironment& env, const std::string& text, uint32_t stage0,
                              std::vector<TKEL_D3D_Vertex>& vertices, std::vector<uint32_t>& textures);
  // Each material's triangles, under the stage-0 texture when there is one, else the
  // material's texture (white without one); false without a mesh or when a texture is lost.
  bool DrawMeshSubsets(TKEL_ImageDrawEnvironment& env, uint32_t stage0, bool withTextures);
  // The working copy of the mesh's vertices where there is one, else the loaded ones.
  const std::vector<TKEL_D3D_Vertex>& MeshVertices() const {
    return Content.MeshWork.empty() ? Content.Mesh->Vertices : Content.MeshWork;
  }
  // 3D text: each character's mesh at its pen position, the text scaled so that its larger
  // extent is 1, in pass 0 of the given effect (begun again with each character's world);
  // without textures for the edit highlight.
  void DrawTextMeshes(TKEL_ImageDrawEnvironment& env, const std::string& text, TKEL_GLEffect& pass,
                      TKEL_GLEffect* effect, const TKEL_EffectCommonValues& common, TKEL_FixedFunctionState& ff,
                      uint32_t stage0, bool withTextures);
  // Text in the "2D Texture" mode: the glyph texture's quads, the text centred in a square
  // of side 1 (the other stages keep their textures); without it for the edit highlight.
  void DrawGlyphText(TKEL_ImageDrawEnvironment& env, const std::string& text, bool withTextures);
  TKEL_D3D_ImageValues FWantedValues;
  TKEL_D3D_ImageValues FLoadedValues;
  TLumaGRID_ObjectDrawStatus FKeptDrawStatus;  // under ValuesLock
};

// The glue between one object device and its image: owns the image, makes the object's
// world matrix from the device's status and drives its drawing.
class TKEL_Object_Drawer {
 public:
  TKEL_Object_Drawer(TKEL_D3D_Renderer* renderer, TLumaGRID_ObjectGeometryStatus* status, int32_t id);
  ~TKEL_Object_Drawer();
  TKEL_Object_Drawer(const TKEL_Object_Drawer&) = delete;
  TKEL_Object_Drawer& operator=(const TKEL_Object_Drawer&) = delete;

  // No statistics are written into a command that goes away.
  void ClearImageValues();
  void ComputeWorldMatrix(bool fromIdentity);
  void ClearModifierFlags();
  bool PrepareDraw();
  void DrawFrame();
  void MediaDataObjectRemoved(IKEL_MediaDataObject* media);

  TKEL_D3D_Renderer* const Renderer;
  const int32_t ID;
  float AlphaOffset = 0.007f;
  float AlphaOffsetRest = 1 - 0.007f;
  TLumaGRID_ObjectGeometryStatus* Status;
  TLumaGRID_ObjectGeometryStatus* PreviousStatus = nullptr;
  std::array<TMatrix4, kImageStages> StageMatrices{IdentityMatrix, IdentityMatrix, IdentityMatrix};
  bool Active = false;
  // Drawing: the status's drawing groups (set by the owner; none = nothing is drawn), the
  // pass's environment (the renderer's own unless the owner sets another) and the material
  // the last recording set.
  TLumaGRID_ObjectDrawStatus* DrawStatus = nullptr;
  // The drawing groups drawn last (DrawStatus after every DrawFrame; none before the first).
  TLumaGRID_ObjectDrawStatus* PreviousDrawStatus = nullptr;
  TKEL_ImageDrawEnvironment* DrawEnvironment = nullptr;
  TKEL_D3DMaterial Material;
  TKEL_D3D_Image& Image() { return *FImage; }

 private:
  std::unique_ptr<TKEL_D3D_Image> FImage;
};
