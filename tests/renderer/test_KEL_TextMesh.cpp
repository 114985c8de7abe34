/*
 * Checks the way from font outlines to solid letters: contours are filled with triangles, then
 * extruded into meshes with side walls and metrics in units of the font's size. The tessellator is
 * tested alone on squares whose areas are known, the glyph meshes on real characters. Winding
 * matters at both stages, so one helper measures signed areas in the plane and another compares
 * each triangle's facing with its stored normal.
 */
#include "renderer/KEL_TextMesh.h"

#include <gtest/gtest.h>

#include <QFont>
#include <cmath>

namespace {

using TTextContour = std::vector<TKEL_OutlinePoint>;

TTextContour TextSquare(double x0, double y0, double size, bool clockwise) {
  // The corners run counter-clockwise with y up; reversing them turns the contour without moving
  // it.
  TTextContour c{{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
  if (clockwise) std::reverse(c.begin(), c.end());
  return c;
}

// The area the triangles cover; negative for clockwise ones.
double TextTriangleArea(const std::vector<TKEL_OutlinePoint>& p, const std::vector<uint32_t>& t, size_t i) {
  const TKEL_OutlinePoint &a = p[t[i]], &b = p[t[i + 1]], &c = p[t[i + 2]];
  // Half the cross product of two edges: (0,0), (2,0), (2,2) gives (2 x 2 - 2 x 0) / 2 = 2.
  return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

TEST(OutlineTessellator, FillsByTheNonZeroRule) {
  struct TCase {
    const char* what;
    std::vector<TTextContour> contours;
    double area;
  };
  // A reversed inner square cancels the winding to 0 and is cut out, 16 - 4 = 12. Turned the same
  // way it winds to 2, which still fills, and its area counts once. The overlap also counts once:
  // 4 + 4 - 1 = 7.
  const TCase cases[] = {
      {"square", {TextSquare(0, 0, 2, false)}, 4},
      {"square with a hole", {TextSquare(0, 0, 4, false), TextSquare(1, 1, 2, true)}, 12},
      {"hole turned the same way: filled", {TextSquare(0, 0, 4, false), TextSquare(1, 1, 2, false)}, 16},
      {"overlapping squares", {TextSquare(0, 0, 2, true), TextSquare(1, 1, 2, true)}, 7},
  };
  for (const TCase& c : cases) {
    std::vector<TKEL_OutlinePoint> points;
    std::vector<uint32_t> triangles;
    ASSERT_TRUE(TKEL_OutlineTessellator().Tessellate(c.contours, points, triangles)) << c.what;
    ASSERT_EQ(triangles.size() % 3, 0u) << c.what;
    double area = 0;
    for (size_t i = 0; i < triangles.size(); i += 3) {
      const double a = TextTriangleArea(points, triangles, i);
      // This holds for clockwise input too, as in the last case.
      EXPECT_GE(a, 0) << c.what << ": every triangle counter-clockwise";
      area += a;
    }
    EXPECT_NEAR(area, c.area, 1e-9) << c.what;
  }
}

// Each triangle faces where its vertices' normal points (cross product of its edges, as
// the renderer's left-handed clockwise front faces need).
void ExpectFacesOutward(const TKEL_GlyphMesh& mesh, const char* what) {
  int wrong = 0;
  for (size_t i = 0; i + 2 < mesh.Indices.size(); i += 3) {
    const TKEL_D3D_Vertex &a = mesh.Vertices[mesh.Indices[i]], &b = mesh.Vertices[mesh.Indices[i + 1]],
                          &c = mesh.Vertices[mesh.Indices[i + 2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    // The first vertex's normal stands for the triangle. A triangle without area gives 0 and is
    // not counted as wrong.
    if (n[0] * a.nx + n[1] * a.ny + n[2] * a.nz < 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(TextMeshes, CharactersAreExtrudedOutlinesInEmUnits) {
  TKEL_TextMeshes meshes;
  ASSERT_TRUE(meshes.Build("Liberation Sans", 0));
  for (char32_t ch : {U'A', U'~', U'o'}) {
    const TKEL_GlyphMesh* glyph = meshes.Glyph(static_cast<int32_t>(ch));
    ASSERT_NE(glyph, nullptr);
    ASSERT_FALSE(glyph->Indices.empty()) << static_cast<char>(ch);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const TKEL_D3D_Vertex& v : glyph->Vertices) {
      // Extrusion adds no depth steps: vertices lie on one of two planes.
      EXPECT_TRUE(v.z == 0 || v.z == -TKEL_TextMeshes::kExtrusion) << v.z;
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    // The box and origin describe the outline (y up), in units of the font's size.
    const TKEL_GlyphMetricsFloat& m = glyph->Metrics;
    EXPECT_NEAR(maxX - minX, m.BlackBoxX, 0.002f) << static_cast<char>(ch);
    EXPECT_NEAR(maxY - minY, m.BlackBoxY, 0.002f) << static_cast<char>(ch);
    EXPECT_NEAR(minX, m.OriginX, 0.002f) << static_cast<char>(ch);
    // The origin is the box's top left corner, so OriginY matches the highest point, not the
    // lowest.
    EXPECT_NEAR(maxY, m.OriginY, 0.002f) << static_cast<char>(ch);
    EXPECT_GT(m.CellIncX, m.BlackBoxX * 0.9f);
    EXPECT_LT(maxY, 1.0f);
    EXPECT_GT(maxY, 0.3f);
    ExpectFacesOutward(*glyph, "glyph");
  }
  // The space advances without an outline; 127 is there, and empty; past it, nothing.
  EXPECT_TRUE(meshes.Glyph(' ')->Indices.empty());
  EXPECT_GT(meshes.Glyph(' ')->Metrics.CellIncX, 0);
  ASSERT_NE(meshes.Glyph(127), nullptr);
  EXPECT_TRUE(meshes.Glyph(127)->Vertices.empty());
  // Characters outside 32..127 give a null pointer, unlike the space and 127, which have an entry
  // with an empty mesh.
  EXPECT_EQ(meshes.Glyph(128), nullptr);
  EXPECT_EQ(meshes.Glyph(31), nullptr);
  EXPECT_GE(meshes.VerticalPadding, meshes.Glyph('A')->Metrics.BlackBoxY);
  EXPECT_GT(meshes.GlyphOriginY, 0);
}

TEST(TextMeshes, CurvesFollowTheDeviation) {
  QFont font(QStringLiteral("Liberation Sans"));
  // The pixel size equals the 256 passed to BuildGlyphMesh, which brings the mesh to units of the
  // font's size.
  font.setPixelSize(256);
  font.setHintingPreference(QFont::PreferNoHinting);
  TKEL_GlyphMesh fine, coarse;
  ASSERT_TRUE(BuildGlyphMesh(font, 256, 'O', TKEL_TextMeshes::kDeviation, 0.5f, fine));
  ASSERT_TRUE(BuildGlyphMesh(font, 256, 'O', 0.01f, 0.5f, coarse));
  // The deviation is how far straight pieces may stray from the curve, so a smaller one needs more
  // vertices.
  EXPECT_GT(fine.Vertices.size(), 4 * coarse.Vertices.size());
  // A ring: the outer and inner outline, each a side wall of its own.
  bool outward = false, inward = false;
  for (const TKEL_D3D_Vertex& v : fine.Vertices) {
    // Side walls have normals without a z part; the flat faces are skipped.
    if (v.nz != 0) continue;
    const float cx = fine.Metrics.OriginX + fine.Metrics.BlackBoxX / 2;
    // y points up and the origin is at the top, so the centre lies half the height below it.
    const float cy = fine.Metrics.OriginY - fine.Metrics.BlackBoxY / 2;
    // Positive when the normal points away from the centre, as on the outer wall; the inner wall
    // faces into the hole and gives a negative value.
    const float radial = (v.x - cx) * v.nx + (v.y - cy) * v.ny;
    outward = outward || radial > 0;
    inward = inward || radial < 0;
  }
  EXPECT_TRUE(outward && inward);
  ExpectFacesOutward(fine, "O");
}

}  // namespace
