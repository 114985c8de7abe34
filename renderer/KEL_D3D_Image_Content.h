#pragma once
// What a load leaves in an image object for drawing: the stage-0 tiles and their triangle
// grid (kept in CPU memory, as a locked buffer), the single textures of stages 1 and 2,
// the render-target surfaces, the mesh with its material textures, the surface font, the
// effect with its pass targets and the video players. Changed only under the image's
// ContentMutex.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "platform/RenderDevice.h"
#include "renderer/KEL_D3D_ImageGrid.h"
#include "renderer/KEL_ReservedResources.h"
#include "renderer/KEL_TextMesh.h"
#include "renderer/KEL_XMesh.h"
#include "renderer/effects/KEL_GLEffect.h"

class TKEL_SurfaceFont;
class TKEL_ShaderRendering_Effect;
class IKEL_VideoOnTexturePlayer;
class IKEL_LoopAndPlaylistPlayer;

// A device's caps where the grid needs them: GL 3.3 has no primitive limit of its own,
// this is the count a draw of the grid stays within.
inline constexpr int32_t kImageMaxPrimitiveCount = 0xFFFFF;
inline constexpr int32_t kImageMaxTiles = 10000;

// Step by step how stage 0 is cut into tiles and cells.
struct TKEL_ImageTileLayoutInput {
  int32_t TextureSize = 256;     // the stage's texture size (the tile edge)
  int32_t Border = 2;            // pixels shared by neighbouring tiles
  bool FixedSize = false;        // a non-square render target or video on a device without limits
  int32_t FixedWidth = 0, FixedHeight = 0;
  bool HasPicture = false;
  bool VideoOrTarget = false;
  int32_t PictureWidth = 0, PictureHeight = 0;  // its content span (inner or thumbnail size)
  int32_t CellsX = 1, CellsY = 1;
  int32_t MaxPrimitives = kImageMaxPrimitiveCount;
};

struct TKEL_ImageTileLayout {
  int32_t Border = 0;
  int32_t TileWidth = 0, TileHeight = 0, TileInnerWidth = 0, TileInnerHeight = 0;
  int32_t SpanWidth = 0, SpanHeight = 0;
  int32_t TilesAcross = 1, TilesDown = 1, TileCount = 1;
  int32_t CellsX = 1, CellsY = 1, QuadsPerTile = 1;
  int32_t TriangleColumns = 0, TriangleRows = 0, TriangleCount = 0, VertexCount = 0;
};
TKEL_ImageTileLayout ComputeImageTileLayout(const TKEL_ImageTileLayoutInput& in);

// The pixels shared by neighbouring tiles of a picture of that prepared format.
int32_t ImageTileBorder(bool videoStage, bool hasPicture, uint32_t pictureFormat);

// A render target of a stage or an effect pass that is a GL renderbuffer (a multisampled
// colour or a depth-stencil surface).
struct TKEL_ImageSurface {
  uint32_t Renderbuffer = 0;
  int32_t Generation = 0;
  int32_t Width = 0, Height = 0, Samples = 0;
  uint32_t Format = 0;  // the device format it stands for
  uint64_t BudgetBytes = 0;  // what it takes from the texture budget
  bool Exists() const { return Renderbuffer != 0; }
};

// A render-target stage: the stage texture (tile 0 or the stage texture) is its level-0
// surface; these are the surfaces beside it.
struct TKEL_ImageStageTarget {
  D3DSURFACE_DESC TargetDesc;
  platform::TGLName TargetTexture2, MotionBlurTexture;
  TKEL_ImageSurface TargetMSSurface, DepthSurface;
  int32_t MotionBlurFormat = 0, DepthFormat = 0;
};

// The stage-0 tiles of a picture grid as the layers of one 2D array texture (layer t is
// tile t), so that the grid goes out in one draw: the image's own, made outside the
// texture cache and counted in its budget, or a sharing image's reference to its source's.
struct TKEL_ImageTileArray {
  platform::TGLName Texture;
  D3DSURFACE_DESC Desc;
  int32_t Layers = 0, Levels = 0;
  uint64_t BudgetBytes = 0;
  bool Exists() const { return Texture.Name != 0; }
};

struct TKEL_D3D_ImageContent {
  TKEL_D3D_ImageContent();
  ~TKEL_D3D_ImageContent();
  TKEL_D3D_ImageContent(const TKEL_D3D_ImageContent&) = delete;
  TKEL_D3D_ImageContent& operator=(const TKEL_D3D_ImageContent&) = delete;

  // content geometry
  std::array<double, 3> StageAspectRatio{};
  float ObjectAspectRatio = 0;
  float TexScaleX = 1, TexScaleY = 1;
  int32_t TileWidth = 0, TileHeight = 0, TileInnerWidth = 0, TileInnerHeight = 0;
  int32_t ContentWidth = 1, ContentHeight = 1;
  float TargetAspectX = 1, TargetAspectY = 1;
  float ContentExtentX = 1, ContentExtentY = 1;
  float TileFillX = 1, TileFillY = 1;
  float InvExtentX = 1, InvExtentY = 1;
  float GridScaleX = 1, GridScaleY = 1;
  float ZSampleScaleX = 0, ZSampleScaleY = 0;
  // grid
  int32_t QuadsPerTile = 0, TrianglesPerTile = 0, VerticesPerTile = 0;
  int32_t TexturesCreated = 0;
  int32_t TileCount = 0;
  std::vector<platform::TGLName> Tiles;  // row by row; all name TileArray when it exists
  TKEL_ImageTileArray TileArray;
  D3DSURFACE_DESC TileDesc;
  int32_t TilesAcross = 0, TilesDown = 0, TriangleColumns = 0, TriangleRows = 0;
  int32_t TriangleCount = 0, VertexCount = 0, VertexBytes = 0;
  // The locked vertex buffer with its triangle records and both lists.
  TKEL_D3D_ImageGrid Grid;
  // stages 1 and 2 (index 0 unused) and the render-target stages
  std::array<platform::TGLName, 3> StageTexture{};
  std::array<D3DSURFACE_DESC, 3> StageDesc{};
  std::array<TRect, 3> StageRect{};
  std::array<TKEL_ImageStageTarget, 3> StageTargets{};
  // What each own texture was made with: a later load keeps those that still fit.
  std::vector<std::pair<platform::TGLName, D3DSURFACE_DESC>> TextureDescs;
  // Content another image owns (a sharing image): referenced, never freed here.
  bool SharedContent = false;
  // Raised whenever the content is made or given back; a sharing image holds the value of
  // its source from when it took the content, and loads again once it differs.
  std::atomic<uint32_t> ContentSerial{0};
  uint32_t SourceContentSerial = 0;
  // video
  IKEL_VideoOnTexturePlayer* VideoPlayer = nullptr;
  IKEL_LoopAndPlaylistPlayer* LoopPlayer = nullptr;
  // effect
  TKEL_ShaderRendering_Effect* Effect = nullptr;
  TKEL_GLEffect::THandle Technique = 0;
  std::vector<platform::TGLName> PassTargets;
  std::vector<TKEL_ImageSurface> PassSurfaces;  // the multisampled last pass, where there is one
  D3DSURFACE_DESC PassTargetDesc;
  TKEL_ImageSurface PassDepthSurface;
  // mesh
  std::unique_ptr<TKEL_XMesh> Mesh;
  // The mesh's vertices with the stage coordinates its mask coordinates give; empty until
  // a stage is refreshed.
  std::vector<TKEL_D3D_Vertex> MeshWork;
  std::vector<TKEL_XMeshMaterial> Materials;
  std::vector<platform::TGLName> MaterialTextures;
  // text: the font with its glyph texture (the "2D Texture" mode), or in its 3D mode the
  // characters' meshes
  std::unique_ptr<TKEL_SurfaceFont> Font;
  platform::TGLName FontTexture;
  std::unique_ptr<TKEL_TextMeshes> TextMeshes;
  // The load-information text of the last load.
  std::string LoadInfoText;

  // What drawing walks: the tiles made and the grid's triangles.
  int32_t TileTextures() const { return static_cast<int32_t>(Tiles.size()); }
  int32_t GridTriangles() const { return static_cast<int32_t>(Grid.Vertices.size() / 3); }
  // What a frame draws: the grid's triangles and those of the mesh or of the text's
  // character meshes (neither needs a grid).
  int32_t DrawnTriangles(const std::string& text) const;
};
