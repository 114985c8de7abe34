#include "renderer/KEL_D3D_ImageGrid.h"

#include <gtest/gtest.h>

namespace {

namespace V = TriangleValues;

TKEL_GridCellSetup CellSetup(float w, float h, int32_t imageForm = 3) {
  TKEL_GridCellSetup s;
  s.ContentWidth = w;
  s.ContentHeight = h;
  s.DU = 1 / w;
  s.DV = 1 / h;
  s.ImageForm = imageForm;
  return s;
}

void ExpectSameVertex(const TKEL_D3D_TriangleInfo& a, int ka, const TKEL_D3D_TriangleInfo& b, int kb) {
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(a.Values[V::Positions + 3 * ka + i], b.Values[V::Positions + 3 * kb + i]);
  for (int base : {V::Stage0Coords, V::ObjectCoords})
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(a.Values[base + 2 * ka + i], b.Values[base + 2 * kb + i]);
}

TEST(ImageGrid, TwoCellsShareTheirVerticesAndAreLinkedRowByRow) {
  TKEL_D3D_ImageGrid grid;
  const TKEL_GridCellSetup s = CellSetup(2, 1);
  grid.AddCell(s, 0, 0);
  grid.AddCell(s, 1, 0);
  ASSERT_EQ(grid.Triangles.size(), 4u);
  ASSERT_EQ(grid.Vertices.size(), 12u);
  const auto& t = grid.Triangles;
  ExpectSameVertex(t[0], 1, t[1], 2);  // (x1, y0)
  ExpectSameVertex(t[0], 2, t[1], 1);  // (x0, y1)
  ExpectSameVertex(t[1], 2, t[2], 0);  // the cells' shared edge
  ExpectSameVertex(t[1], 0, t[2], 2);
  // Flat, centred, y up; stage-0 coordinates across the tile.
  EXPECT_FLOAT_EQ(t[0].Values[V::Positions + 0], -1.5f);
  EXPECT_FLOAT_EQ(t[0].Values[V::Positions + 1], 1.0f);
  EXPECT_FLOAT_EQ(t[3].Values[V::Stage0Coords + 0], 1.0f);
  EXPECT_FLOAT_EQ(t[3].Values[V::Stage0Coords + 1], 1.0f);

  grid.Link(1, 4);
  EXPECT_EQ(grid.Sorted, (std::vector<int32_t>{0, 1, 2, 3}));
  // First triangle, vertex 1 (x1, y0): the triangles around that point, clamped.
  EXPECT_EQ(std::vector<int32_t>(t[0].Neighbours.begin() + 6, t[0].Neighbours.begin() + 12),
            (std::vector<int32_t>{1, 2, 1, 2, 3, 0}));
  // The second triangle's vertex 1 and 2 groups are the first's vertex 2 and 1 groups.
  EXPECT_TRUE(std::equal(t[1].Neighbours.begin() + 6, t[1].Neighbours.begin() + 12, t[0].Neighbours.begin() + 12));
  EXPECT_TRUE(std::equal(t[1].Neighbours.begin() + 12, t[1].Neighbours.end(), t[0].Neighbours.begin() + 6));
  EXPECT_EQ(t[1].Neighbours[5], 1);
}

TEST(ImageGrid, PositionsFollowTheImageFormAndFlatOutsideTheTable) {
  for (int32_t form : {3, 8, 99, -1}) {
    TKEL_D3D_ImageGrid grid;
    grid.AddCell(CellSetup(4, 4, form), 1, 1);
    const TKEL_D3D_TriangleInfo& t = grid.Triangles[0];
    const bool ball = form == 8;
    for (int i = 0; i < 9; ++i)
      EXPECT_FLOAT_EQ(t.Values[V::Positions + i], t.Values[(ball ? V::Ball : V::FlatPositions) + i]) << form;
  }
  // An XZ shape keeps the flat y.
  TKEL_D3D_ImageGrid pipe;
  pipe.AddCell(CellSetup(4, 4, 14), 1, 1);
  const TKEL_D3D_TriangleInfo& t = pipe.Triangles[0];
  EXPECT_FLOAT_EQ(t.Values[V::Positions + 0], t.Values[V::PipeXZ + 0]);
  EXPECT_FLOAT_EQ(t.Values[V::Positions + 1], t.Values[V::FlatPositions + 1]);
  EXPECT_FLOAT_EQ(t.Values[V::Positions + 2], t.Values[V::PipeXZ + 1]);
}

TEST(ImageGrid, BallPolesAndSquarePipeCorners) {
  TKEL_D3D_ImageGrid grid;
  TKEL_GridCellSetup s = CellSetup(8, 1);
  grid.AddCell(s, 1, 0);  // x from 1 = W/8 to 2
  grid.AddCell(s, 5, 0);  // x from 5 = W/2 + W/8
  const TKEL_D3D_TriangleInfo& a = grid.Triangles[0];
  // Vertex 0 at t = 0 (top pole), vertex 2 at t = 1 (bottom pole).
  EXPECT_NEAR(a.Values[V::Ball + 0], 0, 1e-6);
  EXPECT_NEAR(a.Values[V::Ball + 1], 0.5f, 1e-6);
  EXPECT_NEAR(a.Values[V::Ball + 2], 0, 1e-6);
  EXPECT_NEAR(a.Values[V::Ball + 7], -0.5f, 1e-6);
  // Square pipe, k = 2 sx: x = W/8 -> (0, k W/8); x = W/2 + W/8 -> (0, -k W/8).
  EXPECT_NEAR(a.Values[V::QuadPipeXZ + 0], 0, 1e-6);
  EXPECT_NEAR(a.Values[V::QuadPipeXZ + 1], 2, 1e-6);
  const TKEL_D3D_TriangleInfo& b = grid.Triangles[2];
  EXPECT_NEAR(b.Values[V::QuadPipeXZ + 0], 0, 1e-6);
  EXPECT_NEAR(b.Values[V::QuadPipeXZ + 1], -2, 1e-6);
}

TEST(ImageGrid, NormalsFlatAndSmooth) {
  TKEL_D3D_ImageGrid grid;
  const TKEL_GridCellSetup s = CellSetup(2, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) grid.AddCell(s, c, r);
  grid.Link(2, 4);
  grid.ComputeNormals(false, 1, true);
  for (const TKEL_D3D_Vertex& v : grid.Vertices) EXPECT_FLOAT_EQ(v.nz, -1);
  grid.ComputeNormals(false, 1, false);
  for (const TKEL_D3D_Vertex& v : grid.Vertices) EXPECT_FLOAT_EQ(v.nz, -6);
  grid.ComputeNormals(true, 1, true);
  for (const TKEL_D3D_Vertex& v : grid.Vertices) EXPECT_FLOAT_EQ(v.nz, 1);
}

TEST(ImageGrid, AddressingModes) {
  struct TCase {
    int32_t index, mode, expected;
  };
  for (const TCase& c : std::vector<TCase>{{12, 2, 7}, {-1, 2, 0}, {-1, 1, 9}, {12, 1, 2}, {-1, 0, 0}, {12, 0, 9}, {4, 2, 4}})
    EXPECT_EQ(AddressPixel(c.index, 10, c.mode), c.expected) << c.index << " mode " << c.mode;
}

TEST(ImageGrid, ModifierSamplingWeighsTheFourNearestPixels) {
  // A 4 x 1 picture inside its border: columns 0, 1 black, 2, 3 white.
  TKEL_ModifierSampling s;
  s.Width = 4;
  s.Height = 1;
  s.Pixel = [](int32_t x, int32_t) { return x >= 3 ? 0xFFFFFFFFu : 0xFF000000u; };
  s.Intensity = 2;
  s.BaseLevel = 0.25f;
  EXPECT_FLOAT_EQ(SampleModifierImage(s, 2.5f, 0.5f), 2 * (1 - 0.25f));
  EXPECT_FLOAT_EQ(SampleModifierImage(s, 0.5f, 0.5f), 2 * (0 - 0.25f));
  // Between columns 1 and 2, a quarter from 1: three quarters black.
  EXPECT_NEAR(SampleModifierImage(s, 1.75f, 0.5f), 2 * (0.25f - 0.25f), 1e-6);
  // Far outside the picture: the clamped edge.
  s.ScaleX = 1000000;
  EXPECT_FLOAT_EQ(SampleModifierImage(s, 1, 0.5f), 2 * (1 - 0.25f));
}

}  // namespace
