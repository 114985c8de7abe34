/*
 * Runs modifier jobs over a small flat grid and compares the vertices with a copy taken
 * beforehand. Each test turns modifier values into a setup against a synthetic picture, then hands
 * setup and grid to RunModifierJob. Setups of one frame share a component set, which decides who
 * writes a component first, so they are made in the order their jobs run. Most jobs get an empty
 * runner; the thread tests pass the renderer's own and vary its helper count.
 */
#include "renderer/KEL_D3D_Image_Modifiers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/renderer/RendererTestSupport.h"

namespace renderer_test {
namespace {

constexpr int kImodColumns = 20, kImodRows = 10;

// A flat grid of 20 x 10 cells over one tile: 400 triangles.
TKEL_D3D_ImageGrid ImodGrid() {
  TKEL_D3D_ImageGrid grid;
  TKEL_GridCellSetup setup;
  setup.CellWidth = 1.0f / kImodColumns;
  setup.CellHeight = 1.0f / kImodRows;
  setup.DU = setup.CellWidth;
  setup.DV = setup.CellHeight;
  for (int r = 0; r < kImodRows; ++r)
    for (int c = 0; c < kImodColumns; ++c) grid.AddCell(setup, c, r);
  // The second argument counts triangles per row: two for each of the 20 cells, so 40.
  grid.Link(kImodRows, 2 * kImodColumns);
  return grid;
}

// A picture of 32 x 16 inside its border, of varying brightness.
uint32_t ImodPixel(int32_t x, int32_t y) {
  // Neighbouring pixels differ clearly, so a shifted sample shows up: (1, 1) gives 37 + 11 = 48,
  // the opaque grey 0xFF303030.
  const uint32_t g = static_cast<uint32_t>((x * 37 + y * 11) % 256);
  return 0xFF000000u | g << 16 | g << 8 | g;
}

TKEL_ModifierSetup ImodSetup(const TKEL_ModifierValues& values, TKEL_ComponentSet& modifiedNow) {
  TKEL_ModifierSetup setup;
  SetupModifier(values, 32, 16, ImodPixel, modifiedNow, setup);
  return setup;
}

// Treats the vertex as a row of floats starting at x, which holds only while the members up to
// index 11 are floats without gaps.
float ImodFloat(const TKEL_D3D_Vertex& v, int index) { return (&v.x)[index]; }

// Two modifiers on "Position Z": the first writes base + value, the second adds its own;
// a frame without them puts the base back.
TEST(ImageModifiers, TwoPositionZModifiersAddUpAndTheBaseComesBack) {
  TKEL_D3D_ImageGrid grid = ImodGrid();
  const TKEL_D3D_ImageGrid base = grid;
  TKEL_ModifierValues a, b;
  a.Target = b.Target = 2;
  // A different offset and strength keep the two samples distinct, so applying one modifier twice
  // would not pass.
  b.ImagePositionX = 0.3f;
  b.EffectFactor = 0.5f;
  TKEL_ComponentSet modifiedNow{};
  const TKEL_ModifierSetup first = ImodSetup(a, modifiedNow);
  const TKEL_ModifierSetup second = ImodSetup(b, modifiedNow);
  EXPECT_TRUE(first.Components[0].FirstWrite);
  EXPECT_FALSE(second.Components[0].FirstWrite);
  // Run in setup order: the first write replaces what the vertex held, so running it last would
  // wipe out the second's share.
  RunModifierJob(first, grid, {});
  RunModifierJob(second, grid, {});
  int moved = 0;
  for (size_t t = 0; t < grid.Triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const TKEL_D3D_TriangleInfo& info = base.Triangles[t];
      const float s = info.ObjectCoordsBase[2 * k], u = info.ObjectCoordsBase[2 * k + 1];
      // Values holds x, y, z corner by corner, so the base z of corners 0, 1 and 2 is at 2, 5 and
      // 8.
      const float expect =
          info.Values[static_cast<size_t>(2 + 3 * k)] + SampleModifierImage(first.Sampling, s, u) +
          SampleModifierImage(second.Sampling, s, u);
      ASSERT_NEAR(grid.Vertices[3 * t + k].z, expect, 1e-5) << "triangle " << t << " vertex " << k;
      // Without this count, samples that were all zero would satisfy the sum as well.
      moved += grid.Vertices[3 * t + k].z != base.Vertices[3 * t + k].z;
      EXPECT_EQ(grid.Vertices[3 * t + k].x, base.Vertices[3 * t + k].x);
    }
  EXPECT_GT(moved, 0);
  RestoreComponent(2, grid);
  for (size_t i = 0; i < grid.Vertices.size(); ++i) ASSERT_EQ(grid.Vertices[i].z, base.Vertices[i].z) << i;
}

TEST(ImageModifiers, TheSetupFromTheModifiersValues) {
  TKEL_ModifierValues m;
  m.ImageScalingX = 0;
  m.ImageScalingY = 2;
  m.ImagePositionX = 0.25f;
  m.ImagePositionY = 0.5f;
  m.ImageRotation = 90;
  TKEL_ComponentSet modifiedNow{};
  const TKEL_ModifierSetup s = ImodSetup(m, modifiedNow);
  EXPECT_EQ(s.Sampling.Width, 32);
  EXPECT_EQ(s.Sampling.Height, 16);
  EXPECT_FLOAT_EQ(s.Sampling.ScaleX, 16 * 1000000.0f) << "a scaling of 0 samples at 1000000";
  // Both axes use the factor 16 although the picture is 32 by 16; a scaling of 2 halves it to 8.
  EXPECT_FLOAT_EQ(s.Sampling.ScaleY, 16 * 0.5f);
  EXPECT_FLOAT_EQ(s.Sampling.OffsetX, -0.25f);
  EXPECT_FLOAT_EQ(s.Sampling.OffsetY, 0.5f);
  EXPECT_TRUE(s.Sampling.Rotate);
  // The rotation enters with its sign turned, so 90 degrees gives a sine of -1.
  EXPECT_NEAR(s.Sampling.Sin, -1, 1e-6);
  EXPECT_FLOAT_EQ(s.Sampling.PixelOffsetX, 16);
}

// Every texture target writes the components it names, the mask 2 targets too.
TEST(ImageModifiers, TextureTargetsMoveTheirCoordinates) {
  struct TCase {
    int32_t target;
    std::vector<int> floats;
  };
  const TCase cases[] = {{7, {6}},  {8, {7}},      {9, {6, 7}},   {10, {8}},      {11, {9}},
                         {12, {8, 9}}, {13, {10}}, {14, {11}},    {15, {10, 11}}, {6, {0, 1, 2}}};
  for (const TCase& c : cases) {
    TKEL_D3D_ImageGrid grid = ImodGrid();
    const TKEL_D3D_ImageGrid base = grid;
    TKEL_ModifierValues m;
    m.Target = c.target;
    // A new set for each case makes its job a first write, starting from the base.
    TKEL_ComponentSet modifiedNow{};
    RunModifierJob(ImodSetup(m, modifiedNow), grid, {});
    // Floats 3 to 5 belong to no case, so they must stay unchanged throughout.
    for (int f = 0; f < 12; ++f) {
      const bool named = std::find(c.floats.begin(), c.floats.end(), f) != c.floats.end();
      int changed = 0;
      for (size_t i = 0; i < grid.Vertices.size(); ++i)
        changed += ImodFloat(grid.Vertices[i], f) != ImodFloat(base.Vertices[i], f);
      if (named) EXPECT_GT(changed, 0) << "target " << c.target << " float " << f;
      else EXPECT_EQ(changed, 0) << "target " << c.target << " float " << f;
    }
  }
}

TEST(ImageModifiers, AVertexExplosionWithFactorZeroKeepsTheBase) {
  TKEL_D3D_ImageGrid grid = ImodGrid();
  for (auto& v : grid.Vertices) v.z = 7;  // written by an earlier modifier
  for (auto& t : grid.Triangles) t.Values[2] = t.Values[5] = t.Values[8] = 0.5f;
  TKEL_ModifierValues m;
  m.Target = 2;
  m.Source = 21;
  // Even at zero strength the first write has to happen: skipping the job would leave the stale 7
  // instead of the base 0.5.
  m.EffectFactor = 0;
  TKEL_ComponentSet modifiedNow{};
  RunModifierJob(ImodSetup(m, modifiedNow), grid, {});
  for (const auto& v : grid.Vertices) ASSERT_EQ(v.z, 0.5f);
}

class ImageModifierThreads : public RendererFixture {};

// The same vertices whether the render thread works alone or with four helpers.
TEST_F(ImageModifierThreads, EqualResultsWithOneAndFourHelpers) {
  MakeRenderer(FakeEnvironment());
  for (int32_t source : {0, 1, 2, 21, 22, 23}) {
    std::vector<TKEL_D3D_Vertex> results[2];
    int n = 0;
    for (int32_t helpers : {1, 4}) {
      renderer_->SetRenderHelperThreadCount(helpers);
      TKEL_D3D_ImageGrid grid = ImodGrid();
      TKEL_ComponentSet modifiedNow{};
      TKEL_ModifierValues a, b;
      a.Target = 6;
      a.Source = source;
      b.Target = 9;
      b.Source = source;
      b.ImageRotation = 30;
      const TKEL_HelperRunner runner = RendererHelperRunner(renderer_.get());
      RunModifierJob(ImodSetup(a, modifiedNow), grid, runner);
      RunModifierJob(ImodSetup(b, modifiedNow), grid, runner);
      results[n++] = grid.Vertices;
    }
    // Checked first because the byte comparison reads the first result's size from both arrays.
    ASSERT_EQ(results[0].size(), results[1].size());
    // Bytes must match without tolerance, so even rounding may not depend on how the work is
    // divided.
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(TKEL_D3D_Vertex)), 0)
        << "source " << source;
  }
  renderer_->SetRenderHelperThreadCount(0);
}

// A job the helpers finish at once is handed to each of them once, not again and again
// while one of them keeps coming free.
TEST_F(ImageModifierThreads, TheRunnerHandsTheJobToEachHelperOnce) {
  MakeRenderer(FakeEnvironment());
  renderer_->SetRenderHelperThreadCount(4);
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> runs{0};
    // The job holds the local counter by reference, so the runner must not return while a helper
    // is still running it.
    RendererHelperRunner(renderer_.get())([&] { ++runs; });
    // Five is the four helpers plus the calling thread.
    ASSERT_LE(runs.load(), 5) << "round " << round;
    ASSERT_GE(runs.load(), 1);
  }
  renderer_->SetRenderHelperThreadCount(0);
}

}  // namespace
}  // namespace renderer_test
