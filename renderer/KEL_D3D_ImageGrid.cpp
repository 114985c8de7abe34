/*
 * Turns grid cells into triangles, links them and gives them normals, and reads modifier pictures
 * as brightness offsets. AddCell computes each vertex's place on the flat grid and on the other
 * shapes up front, then copies the one the image form selects into the drawn positions. Link needs
 * the finished triangle list, because it sorts by position and stores neighbour indexes. Smooth
 * shading in ComputeNormals reads those links, so the order is Clear, AddCell per cell, Link,
 * ComputeNormals. AddressPixel and SampleModifierImage keep no state and do not touch the grid.
 */
#include "renderer/KEL_D3D_ImageGrid.h"

#include <algorithm>
#include <cmath>

// The image form is the row's position here, not its Identifier: form 6 is the row with Identifier
// 3. Reordering rows therefore changes what a stored form draws. SourceIndex points into the
// Values array of a triangle, so its numbers must follow the offsets in TriangleValues.
const TModifierImageSourceData ModifierImageSources[kModifierImageSourceCount] = {
    {0, "Modification: Vertex-positions", 0, 0, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},
    {1, "Modification: Triangle-center", 0, 3, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},
    {2, "Modification: Quader-center", 0, 4, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},
    {18, "Transformation: XYZ-Image", 1, 0, {0, 1, 2}, {0, 3, 6}, 66, {66, 67, 68}},
    {19, "Transformation: XYZ-Image (YZX)", 1, 0, {0, 1, 2}, {0, 3, 6}, 67, {67, 68, 66}},
    {20, "Transformation: XYZ-Image (ZXY)", 1, 0, {0, 1, 2}, {0, 3, 6}, 68, {68, 66, 67}},
    {3, "Transformation: XZ-Ball", 1, 0, {0, 2, -1}, {0, 2, 4}, 21, {21, 22, 21}},
    {4, "Transformation: XZ-Ball (ZX)", 1, 0, {0, 2, -1}, {0, 2, 4}, 22, {22, 21, 22}},
    {7, "Transformation: XYZ-Ball", 1, 0, {0, 1, 2}, {0, 3, 6}, 33, {33, 34, 35}},
    {8, "Transformation: XYZ-Ball (YZX)", 1, 0, {0, 1, 2}, {0, 3, 6}, 34, {34, 35, 33}},
    {9, "Transformation: XYZ-Ball (ZXY)", 1, 0, {0, 1, 2}, {0, 3, 6}, 35, {35, 33, 34}},
    {10, "Transformation: XYZ-Halfball", 1, 0, {0, 1, 2}, {0, 3, 6}, 42, {42, 43, 44}},
    {11, "Transformation: XYZ-Halfball (YZX)", 1, 0, {0, 1, 2}, {0, 3, 6}, 43, {43, 44, 42}},
    {12, "Transformation: XYZ-Halfball (ZXY)", 1, 0, {0, 1, 2}, {0, 3, 6}, 44, {44, 42, 43}},
    {5, "Transformation: XZ-Pipe", 1, 0, {0, 2, -1}, {0, 2, 4}, 27, {27, 28, 27}},
    {6, "Transformation: XZ-Pipe (ZX)", 1, 0, {0, 2, -1}, {0, 2, 4}, 28, {28, 27, 28}},
    {13, "Transformation: XYZ-Quader", 1, 0, {0, 1, 2}, {0, 3, 6}, 51, {51, 52, 53}},
    {14, "Transformation: XYZ-Quader (YZX)", 1, 0, {0, 1, 2}, {0, 3, 6}, 52, {52, 53, 51}},
    {15, "Transformation: XYZ-Quader (ZXY)", 1, 0, {0, 1, 2}, {0, 3, 6}, 53, {53, 51, 52}},
    {16, "Transformation: XZ-QuadPipe", 1, 0, {0, 2, -1}, {0, 2, 4}, 60, {60, 61, 60}},
    {17, "Transformation: XZ-QuadPipe (ZX)", 1, 0, {0, 2, -1}, {0, 2, 4}, 61, {61, 60, 61}},
    {21, "Manipulation: XYZ-Vertex-Explosion", 2, 0, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0}},
    {22, "Manipulation: XYZ-Triangle-Explosion", 2, 3, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0}},
    {23, "Manipulation: XYZ-Quader-Explosion", 2, 4, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0}},
};

const TModifierImageSourceData& ModifierImageSourceRow(int32_t imageForm) {
  // ImageForm comes from project files: a value outside the table draws the flat grid.
  if (imageForm < 0 || imageForm >= kModifierImageSourceCount) imageForm = 3;
  return ModifierImageSources[imageForm];
}

TVector3 TKEL_D3D_TriangleInfo::Position(int vertex) const {
  const float* p = &Values[TriangleValues::Positions + 3 * vertex];
  return {p[0], p[1], p[2]};
}

namespace {

constexpr float kGridPi = 3.14159265358979323846f;

// One corner of a cell. The two flags say which side of the cell it lies on, so texture
// coordinates can be stepped by whole cells instead of being derived from pixels.
struct TGridPoint {
  float x, y;     // pixels
  bool right, down;  // x1 and y1 of the cell
};

// Writes vertex k of a triangle into each shape's block of Values, at stride 3 for xyz data and
// stride 2 for pairs. Positions is left to ChoosePositions, which copies from these blocks.
void FillVertex(TKEL_D3D_TriangleInfo& t, int k, const TGridPoint& p, const TKEL_GridCellSetup& c, int32_t column,
                int32_t row) {
  namespace V = TriangleValues;
  const float W = c.ContentWidth, H = c.ContentHeight;
  const float s = p.x / W, tt = p.y / H;
  // The angle runs from -pi at the left edge to pi at the right, so both edges land on the same
  // line of a round shape and it closes. The picture's middle has angle 0 and lies at negative z.
  const float phi = 2 * kGridPi * (s - 0.5f);
  const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  float* v = t.Values.data();
  // flat
  v[V::FlatPositions + 3 * k + 0] = (p.x - W / 2 - 0.5f) * c.ScaleX;
  // Pixel rows grow downwards and object y grows upwards, hence the sign change.
  v[V::FlatPositions + 3 * k + 1] = -(p.y - H / 2 - 0.5f) * c.ScaleY;
  v[V::FlatPositions + 3 * k + 2] = 0;
  // stage 0
  const float vs = c.DV >= 0 ? c.Origin : c.BottomUpStart;
  v[V::Stage0Coords + 2 * k + 0] = c.Origin + column * c.DU + (p.right ? c.DU : 0);
  v[V::Stage0Coords + 2 * k + 1] = vs + row * c.DV + (p.down ? c.DV : 0);
  // object coordinates
  const float bu = (s - 0.5f) * c.TexScaleX;
  const float bv = (c.ObjectCoordsBottomUp ? -1.0f : 1.0f) * (tt - 0.5f) * c.TexScaleY;
  // Kept centred on 0, while the copy in Values is shifted by 0.5 so that its centre is 0.5.
  t.ObjectCoordsBase[2 * k + 0] = bu;
  t.ObjectCoordsBase[2 * k + 1] = bv;
  v[V::ObjectCoords + 2 * k + 0] = bu + 0.5f;
  v[V::ObjectCoords + 2 * k + 1] = bv + 0.5f;
  // XZ ball and pipe
  const float rr = 1 - (2 * tt - 1) * (2 * tt - 1);
  const float rho = rr >= 0 ? 0.5f * std::sqrt(rr) : 0;
  v[V::BallXZ + 2 * k + 0] = sinPhi * rho;
  v[V::BallXZ + 2 * k + 1] = -cosPhi * rho;
  v[V::PipeXZ + 2 * k + 0] = 0.5f * sinPhi;
  v[V::PipeXZ + 2 * k + 1] = -0.5f * cosPhi;
  // ball, half ball, cube
  const float cb = std::cos(kGridPi * tt);
  const float rb = 0.5f * std::sqrt(std::max(0.0f, 1 - cb * cb));
  const float ball[3] = {sinPhi * rb, 0.5f * cb, -cosPhi * rb};
  // Half the angle of the full ball: the radius grows from 0 at the top to 0.5 at the bottom edge,
  // while y falls from 0.25 to -0.25.
  const float ch = std::cos(kGridPi * tt / 2);
  const float rh = 0.5f * std::sqrt(std::max(0.0f, 1 - ch * ch));
  const float half[3] = {sinPhi * rh, 0.5f * (ch - 0.5f), -cosPhi * rh};
  for (int a = 0; a < 3; ++a) {
    v[V::Ball + 3 * k + a] = ball[a];
    v[V::HalfBall + 3 * k + a] = half[a];
    // Doubling gives a ball of radius 1, and clamping presses it onto the cube's faces. A diagonal
    // point with about 0.577 on each axis becomes the corner 0.5, 0.5, 0.5.
    v[V::Cube + 3 * k + a] = std::clamp(2 * ball[a], -0.5f, 0.5f);
  }
  // square pipe
  const float q = W / 4, m = W / 8, kk = 2 * c.ScaleX, x = p.x;
  float qx, qz;
  if (x < q) {
    qx = kk * (x - m);
    qz = kk * m;
  } else if (x < 2 * q) {
    qx = kk * (q - m);
    qz = -kk * (x - q - m);
  } else if (x < 3 * q) {
    qx = kk * (3 * q - x - m);
    qz = -kk * (q - m);
  } else {
    qx = -kk * m;
    qz = -kk * (W - x - m);
  }
  v[V::QuadPipeXZ + 2 * k + 0] = qx;
  v[V::QuadPipeXZ + 2 * k + 1] = qz;
}

// Copies the selected shape into Positions. It has to run after FillVertex has filled the three
// vertices, since it reads the finished blocks.
void ChoosePositions(TKEL_D3D_TriangleInfo& t, int32_t imageForm) {
  namespace V = TriangleValues;
  const TModifierImageSourceData& row = ModifierImageSourceRow(imageForm);
  // Rows with zero strides would give the three vertices the same source floats, so they stay
  // flat.
  const bool flat = imageForm == 3 || row.VertexStride[1] < 1;
  for (int k = 0; k < 3; ++k) {
    float* pos = &t.Values[V::Positions + 3 * k];
    for (int a = 0; a < 3; ++a) pos[a] = t.Values[V::FlatPositions + 3 * k + a];
    if (flat) continue;
    for (int j = 0; j < 3; ++j) {
      const int32_t axis = row.OutputAxes[j];
      if (axis < 0) continue;  // y keeps the flat grid's value
      // For the XZ ball, vertex 1 takes x from 21 + 2 = 23 and z from 22 + 2 = 24.
      const int32_t index = row.SourceIndex[j] + row.VertexStride[k];
      if (index >= 0 && index < V::Count) pos[axis] = t.Values[index];
    }
  }
}

}  // namespace

void TKEL_D3D_ImageGrid::Clear() {
  Vertices.clear();
  Triangles.clear();
  Sorted.clear();
}

// Corner positions come from the cell number times the cell size, not from a running sum, so
// rounding does not build up across a tile.
void TKEL_D3D_ImageGrid::AddCell(const TKEL_GridCellSetup& c, int32_t column, int32_t row) {
  // 1., 2.
  const float x0 = c.X0 + column * c.CellWidth, x1 = x0 + c.CellWidth;
  const float y0 = c.Y0 + row * c.CellHeight, y1 = y0 + c.CellHeight;
  // The second triangle is the first turned by half a turn, which keeps the winding equal. Link
  // relies on this vertex order when it assigns neighbours.
  const TGridPoint cells[2][3] = {{{x0, y0, false, false}, {x1, y0, true, false}, {x0, y1, false, true}},
                              {{x1, y1, true, true}, {x0, y1, false, true}, {x1, y0, true, false}}};
  for (int n = 0; n < 2; ++n) {
    TKEL_D3D_TriangleInfo t;
    // 3.
    for (int k = 0; k < 3; ++k) FillVertex(t, k, cells[n][k], c, column, row);
    // 4.
    for (int a = 0; a < 2; ++a) {
      t.TriangleCenter[a] = (t.Values[TriangleValues::ObjectCoords + a] + t.Values[TriangleValues::ObjectCoords + 2 + a] +
                             t.Values[TriangleValues::ObjectCoords + 4 + a]) /
                            3;
      // The shared edge runs from vertex 1 to vertex 2 in both triangles.
      t.QuadCenter[a] =
          (t.Values[TriangleValues::ObjectCoords + 2 + a] + t.Values[TriangleValues::ObjectCoords + 4 + a]) / 2;
    }
    // The index is the place in Triangles, and three vertices are appended per triangle, so
    // triangle i owns vertices 3i to 3i + 2. ComputeNormals writes by that rule.
    t.Index = static_cast<int32_t>(Triangles.size());
    t.TileIndex = c.TileIndex;
    // 5.
    ChoosePositions(t, c.ImageForm);
    // 7.
    for (int k = 0; k < 3; ++k) {
      const float* p = &t.Values[TriangleValues::Positions + 3 * k];
      const float* uv = &t.Values[TriangleValues::Stage0Coords + 2 * k];
      Vertices.push_back({p[0], p[1], p[2], 0, 0, -1, uv[0], uv[1], 0, 0, 0, 0});
    }
    Triangles.push_back(t);
  }
}

// Columns counts triangles, two per cell. Both triangles of a cell have exactly the same
// QuadCenter, so they fall into the same row, and TriangleCenter then orders them within it.
void TKEL_D3D_ImageGrid::Link(int32_t rows, int32_t columns) {
  Sorted.resize(Triangles.size());
  for (size_t i = 0; i < Sorted.size(); ++i) Sorted[i] = static_cast<int32_t>(i);
  std::stable_sort(Sorted.begin(), Sorted.end(), [this](int32_t a, int32_t b) {
    const TKEL_D3D_TriangleInfo& x = Triangles[static_cast<size_t>(a)];
    const TKEL_D3D_TriangleInfo& y = Triangles[static_cast<size_t>(b)];
    if (x.QuadCenter[1] != y.QuadCenter[1]) return x.QuadCenter[1] < y.QuadCenter[1];
    return x.TriangleCenter[0] < y.TriangleCenter[0];
  });
  // Sizes that do not fit the list leave the neighbours as they were; Sorted is already filled by
  // then.
  if (rows <= 0 || columns <= 0 || static_cast<size_t>(rows) * columns > Sorted.size()) return;
  // Clamping at the grid's edge repeats border triangles in place of the ones that would lie
  // outside, so these count more than once in a smooth normal.
  auto T = [&](int32_t col, int32_t row) {
    col = std::clamp(col, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
    return Triangles[static_cast<size_t>(Sorted[static_cast<size_t>(row) * columns + col])].Index;
  };
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t g = 0; g + 1 < columns; g += 2) {
      TKEL_D3D_TriangleInfo& first = Triangles[static_cast<size_t>(Sorted[static_cast<size_t>(r) * columns + g])];
      TKEL_D3D_TriangleInfo& second = Triangles[static_cast<size_t>(Sorted[static_cast<size_t>(r) * columns + g + 1])];
      const int32_t self = first.Index;
      // Six entries per vertex, vertex k starting at 6 * k: the triangles that meet at that grid
      // point, with this one among them.
      first.Neighbours = {T(g - 1, r), T(g - 2, r), T(g, r - 1), T(g + 1, r - 1), T(g - 1, r - 1), self,
                          T(g + 1, r), T(g + 2, r), T(g + 1, r - 1), T(g + 2, r - 1), T(g + 3, r - 1), self,
                          T(g - 1, r), T(g + 1, r), T(g, r + 1), T(g - 1, r + 1), T(g - 2, r + 1), self};
      const int32_t other = second.Index;
      // The shared edge is stored in opposite directions, so vertex 1 of the second triangle is
      // vertex 2 of the first, and the other way round.
      for (int i = 0; i < 6; ++i) {
        second.Neighbours[6 + i] = first.Neighbours[12 + i];
        second.Neighbours[12 + i] = first.Neighbours[6 + i];
      }
      const std::array<int32_t, 6> v0 = {T(g + 2, r), T(g + 3, r), T(g + 1, r + 1), T(g, r + 1), T(g + 2, r + 1), other};
      std::copy(v0.begin(), v0.end(), second.Neighbours.begin());
    }
}

void TKEL_D3D_ImageGrid::ComputeNormals(bool invertedNormals, float zScale, bool flatShading) {
  // Two reversals cancel: inverted normals with a negative z scale count as not inverted.
  const bool inverted = invertedNormals != (zScale < 0);
  const TVector3 def{0, 0, inverted ? -1.0f : 1.0f};
  auto write = [this](size_t tri, int k, const TVector3& n) {
    TKEL_D3D_Vertex& v = Vertices[tri * 3 + static_cast<size_t>(k)];
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
  };
  if (zScale == 0) {
    for (size_t i = 0; i < Triangles.size(); ++i) {
      Triangles[i].Normal = def;
      for (int k = 0; k < 3; ++k) write(i, k, def);
    }
  }
  for (TKEL_D3D_TriangleInfo& t : Triangles) {
    const TVector3 p = t.Position(0), q = t.Position(1), r = t.Position(2);
    TVector3 pq, pr, n;
    Vec3Subtract(pq, p, q);
    Vec3Subtract(pr, p, r);
    // Swapping the operands of a cross product flips its sign.
    if (inverted) Vec3Cross(n, pr, pq);
    else Vec3Cross(n, pq, pr);
    // A non-finite result keeps the triangle's earlier normal, so it cannot spread into its
    // neighbours' sums.
    if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) t.Normal = n;
  }
  // A separate pass, because a smooth vertex needs the face normals of triangles that come later
  // in the list.
  for (size_t i = 0; i < Triangles.size(); ++i) {
    const TKEL_D3D_TriangleInfo& t = Triangles[i];
    for (int k = 0; k < 3; ++k) {
      if (flatShading) {
        write(i, k, t.Normal);
        continue;
      }
      TVector3 sum;
      for (int j = 0; j < 6; ++j) {
        const int32_t nb = t.Neighbours[static_cast<size_t>(6 * k + j)];
        if (nb >= 0 && static_cast<size_t>(nb) < Triangles.size()) Vec3Add(sum, sum, Triangles[static_cast<size_t>(nb)].Normal);
      }
      // The sum is not normalised. A face normal's length grows with its triangle's area, so
      // larger triangles weigh more.
      write(i, k, sum);
    }
  }
}

bool TriangleDepthBefore(const TKEL_D3D_TriangleInfo& a, const TKEL_D3D_TriangleInfo& b) {
  if (a.DepthKey != b.DepthKey) return a.DepthKey < b.DepthKey;
  // The tie-break keeps triangles of equal depth in a fixed order, even under an unstable sort.
  return a.Index < b.Index;
}

int32_t AddressPixel(int32_t index, int32_t size, int32_t mode) {
  if (size <= 0) return 0;
  if (mode == 1) {
    const int32_t m = index % size;
    // The remainder of a negative index is negative in C++: with size 4, -1 becomes 3.
    return m < 0 ? m + size : m;
  }
  if (mode == 2) {
    int32_t m = index % (2 * size);
    if (m < 0) m += 2 * size;
    // With size 4, indexes 3, 4, 5 give 3, 3, 2, and -1 gives 0: the edge pixel is repeated before
    // the direction turns.
    return m < size ? m : 2 * size - 1 - m;
  }
  return std::clamp(index, 0, size - 1);
}

// Returns a signed offset from bilinearly filtered brightness. The order is shift, rotate, then
// scale to pixels, so the rotation turns about the shifted grid origin.
float SampleModifierImage(const TKEL_ModifierSampling& s, float a, float b) {
  if (!s.Pixel || s.Width <= 0 || s.Height <= 0) return 0;
  // 1.
  float x = a + s.OffsetX, y = b + s.OffsetY;
  if (s.Rotate) {
    const float rx = x * s.Cos - y * s.Sin, ry = x * s.Sin + y * s.Cos;
    x = rx;
    y = ry;
  }
  x = x * s.ScaleX + s.PixelOffsetX;
  y = y * s.ScaleY + s.PixelOffsetY;
  // Checked before the conversion to int32_t, which is undefined for values out of range; the
  // limit also leaves room for the neighbour one pixel further.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f) return 0;
  // 2.
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const int32_t px = static_cast<int32_t>(fx0), py = static_cast<int32_t>(fy0);
  const float fx = x - fx0, fy = y - fy0;
  // Pixel centres lie at 0.5, so the second pixel is the one on the nearer side. For x = 2.75 the
  // pixels are 2 and 3, with weights 0.75 and 0.25.
  const int32_t nx = px + (fx >= 0.5f ? 1 : -1), ny = py + (fy >= 0.5f ? 1 : -1);
  // 3., 4. One pixel inside the border.
  auto value = [&](int32_t cx, int32_t cy) {
    // Addressing works on the inner picture; adding 1 then steps over the border. Alpha is
    // ignored.
    const uint32_t p = s.Pixel(AddressPixel(cx, s.Width, s.AddressU) + 1, AddressPixel(cy, s.Height, s.AddressV) + 1);
    return static_cast<float>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
  };
  const float wx = std::fabs(fx - 0.5f), wy = std::fabs(fy - 0.5f);
  const float sum = value(px, py) * (1 - wx) * (1 - wy) + value(nx, py) * wx * (1 - wy) +
                    value(px, ny) * (1 - wx) * wy + value(nx, ny) * wx * wy;
  // 765 is 3 * 255, which brings the sum to 0 to 1. With Intensity 2 and BaseLevel 0.5, white
  // gives 1 and black gives -1.
  const float result = s.Intensity * (sum / 765.0f - s.BaseLevel);
  return std::isfinite(result) ? result : 0;
}
