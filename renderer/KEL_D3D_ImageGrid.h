#pragma once
// The triangle grid a picture, video or render-target object is drawn as: per cell two
// triangles with their flat position, texture coordinates and their places on the
// system's shapes (ball, pipe, half ball, cube, square pipe), the linking of the
// triangles to their neighbours, the normals, and the sampling of modifier pictures.
// CPU only; the loader builds the grid, drawing deforms and sorts it.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/KEL_Renderer_Types.h"

// One row of the modifier source table.
struct TModifierImageSourceData {
  int32_t Identifier;
  const char* Name;
  uint8_t Kind;     // 0 modification, 1 transformation, 2 manipulation
  int32_t Element;  // 0 vertex, 3 triangle, 4 the two triangles of a cell
  std::array<int32_t, 3> OutputAxes;
  std::array<int32_t, 3> VertexStride;
  int32_t FirstSource;
  std::array<int32_t, 3> SourceIndex;
};
inline constexpr int kModifierImageSourceCount = 24;
extern const TModifierImageSourceData ModifierImageSources[kModifierImageSourceCount];
// The row of an ImageForm; outside the table, the flat grid (row 3).
const TModifierImageSourceData& ModifierImageSourceRow(int32_t imageForm);

// The shape values of a triangle, one array of floats as the source table indexes it.
namespace TriangleValues {
inline constexpr int Positions = 0, Stage0Coords = 9, ObjectCoords = 15, BallXZ = 21, PipeXZ = 27, Ball = 33,
                     HalfBall = 42, Cube = 51, QuadPipeXZ = 60, FlatPositions = 66, Count = 75;
}

struct TKEL_D3D_TriangleInfo {
  uint8_t Flags = 0;
  float DepthKey = 0;
  int32_t Index = 0;
  int32_t TileIndex = 0;
  TVector3 Normal;
  std::array<int32_t, 18> Neighbours{};
  std::array<float, TriangleValues::Count> Values{};
  std::array<float, 6> ObjectCoordsBase{};
  float TriangleCenter[2] = {0, 0};
  float QuadCenter[2] = {0, 0};
  TVector3 Position(int vertex) const;
};

// The 48-byte vertex: position, normal, three coordinate pairs.
struct TKEL_D3D_Vertex {
  float x, y, z, nx, ny, nz, u0, v0, u1, v1, u2, v2;
};
static_assert(sizeof(TKEL_D3D_Vertex) == 48);

// What the load gives for the cells of one tile.
struct TKEL_GridCellSetup {
  int32_t TileIndex = 0;
  float X0 = 0, Y0 = 0;           // the tile's pixel origin
  float CellWidth = 1, CellHeight = 1;
  float DU = 1, DV = 1;           // cell size in texture space (DV negative: bottom-up video)
  float Origin = 0;               // texture-coordinate origin
  float BottomUpStart = 0;        // the v start of a bottom-up video (content height / span + origin)
  float ContentWidth = 1, ContentHeight = 1;
  float ScaleX = 1, ScaleY = 1;   // grid scales
  float TexScaleX = 1, TexScaleY = 1;
  bool ObjectCoordsBottomUp = false;  // a stage-1 or stage-2 video is bottom-up
  int32_t ImageForm = 3;
};

class TKEL_D3D_ImageGrid {
 public:
  void Clear();
  // Appends the two triangles of cell (column, row) of a tile.
  void AddCell(const TKEL_GridCellSetup& setup, int32_t column, int32_t row);
  // After all tiles: sorts the triangles row by row and links each vertex to the
  // triangles around its grid point.
  void Link(int32_t triangleRows, int32_t triangleColumns);
  // Default (0, 0, 1), or (0, 0, -1) when invertedNormals differs from (zScale < 0).
  void ComputeNormals(bool invertedNormals, float zScale, bool flatShading);

  std::vector<TKEL_D3D_Vertex> Vertices;
  std::vector<TKEL_D3D_TriangleInfo> Triangles;  // in creation order
  std::vector<int32_t> Sorted;                   // indexes into Triangles, row by row
};

// The sorted draw mode's order: ascending depth, then index.
bool TriangleDepthBefore(const TKEL_D3D_TriangleInfo& a, const TKEL_D3D_TriangleInfo& b);

// Column or row index under an addressing mode: 0 CLAMP, 1 WRAP, 2 MIRROR.
int32_t AddressPixel(int32_t index, int32_t size, int32_t mode);

// A modifier picture sampled at a grid coordinate.
struct TKEL_ModifierSampling {
  float OffsetX = 0, OffsetY = 0;
  bool Rotate = false;
  float Sin = 0, Cos = 1;
  float ScaleX = 1, ScaleY = 1;        // grid to pixel space
  float PixelOffsetX = 0, PixelOffsetY = 0;
  int32_t AddressU = 0, AddressV = 0;
  int32_t Width = 0, Height = 0;       // the picture inside its one-pixel border
  float Intensity = 1, BaseLevel = 0;
  // The pixel (0xAARRGGBB) at a column and row of the picture, border included.
  std::function<uint32_t(int32_t x, int32_t y)> Pixel;
};
float SampleModifierImage(const TKEL_ModifierSampling& s, float a, float b);
