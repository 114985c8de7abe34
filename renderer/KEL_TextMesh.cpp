/*
 * Turns the glyph outlines of a font into solid meshes with a front, a back and side walls.
 * BuildGlyphMesh takes a character's path from Qt, has Contours flatten it into closed polygons in
 * em units, fills these with TKEL_OutlineTessellator and extrudes the result. The GLU callbacks
 * write through a TTessState into the caller's vectors and pass vertices about as indices.
 * TKEL_TextMeshes::Build repeats this for the characters 32 to 126 and gathers the overall
 * measures, which Glyph's callers can read beside the meshes.
 */
#include "renderer/KEL_TextMesh.h"

// epoxy first: it stands in for GL/gl.h, which the GLU header would otherwise pull in.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// What the tessellator's callbacks write into.
struct TTessState {
  std::deque<std::array<GLdouble, 3>> Coordinates;  // stable addresses for GLU
  std::vector<TKEL_OutlinePoint>* Points = nullptr;
  std::vector<uint32_t>* Triangles = nullptr;
  bool Failed = false;
};

// The index itself travels in the pointer GLU hands back; it is never dereferenced, so index 0, a
// null pointer, is an ordinary vertex.
uint32_t IndexOf(void* data) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)); }
void* DataOf(uint32_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index)); }

void GLAPIENTRY TessBegin(GLenum, void*) {}
// Only triangles come out while an edge-flag callback is set.
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY TessVertex(void* vertex, void* state) {
  static_cast<TTessState*>(state)->Triangles->push_back(IndexOf(vertex));
}
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* state) {
  TTessState& s = *static_cast<TTessState*>(state);
  // The size before the push is the new point's index, so crossing points continue the numbering
  // of the given ones. The neighbours and weights aren't needed, since a point carries nothing but
  // its position.
  const uint32_t index = static_cast<uint32_t>(s.Points->size());
  s.Points->push_back({coords[0], coords[1]});
  *out = DataOf(index);
}
void GLAPIENTRY TessError(GLenum, void* state) { static_cast<TTessState*>(state)->Failed = true; }

using TContour = std::vector<TKEL_OutlinePoint>;

// The distance from p to the endless line through a and b: for p = (1, 2), a = (0, 0) and b = (4,
// 0) it is 8 / 4 = 2. If a and b coincide there is no line, and the distance to a is used instead
// of dividing by zero.
double Distance(const TKEL_OutlinePoint& p, const TKEL_OutlinePoint& a, const TKEL_OutlinePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// A cubic curve as line points (the first left out) within the chordal deviation.
void FlattenCubic(const TKEL_OutlinePoint& p0, const TKEL_OutlinePoint& p1, const TKEL_OutlinePoint& p2,
                  const TKEL_OutlinePoint& p3, double deviation, int depth, TContour& out) {
  // A cubic stays within the hull of its control points, so once both inner ones are this close to
  // the chord, the curve is too. The depth limit caps one curve at 65536 pieces.
  if (depth >= 16 || std::max(Distance(p1, p0, p3), Distance(p2, p0, p3)) <= deviation) {
    out.push_back(p3);
    return;
  }
  auto mid = [](const TKEL_OutlinePoint& a, const TKEL_OutlinePoint& b) {
    return TKEL_OutlinePoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
  };
  // Halves the curve by repeated midpoints; m lies on it and joins both halves. For (0, 0), (0,
  // 4), (4, 4), (4, 0) m is (2, 3). The first half must be emitted first to keep the points in
  // order.
  const TKEL_OutlinePoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  const TKEL_OutlinePoint d = mid(a, b), e = mid(b, c), m = mid(d, e);
  FlattenCubic(p0, a, d, m, deviation, depth + 1, out);
  FlattenCubic(m, e, c, p3, deviation, depth + 1, out);
}

// Closed outlines without repeated points; the last point is not the first again.
std::vector<TContour> Contours(const QPainterPath& path, double scale, double deviation) {
  std::vector<TContour> contours;
  auto at = [&](int i) {
    const QPainterPath::Element& e = path.elementAt(i);
    return TKEL_OutlinePoint{e.x * scale, -e.y * scale};  // y up
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.isMoveTo()) {
      contours.emplace_back();
      contours.back().push_back(at(i));
    } else if (contours.empty()) {
      continue;
    } else if (e.isLineTo()) {
      contours.back().push_back(at(i));
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      // The start point is a reference into the vector being appended to, which may move when it
      // grows. FlattenCubic reads it only before its first push, since every second half starts
      // from its own m; keep it so.
      FlattenCubic(contours.back().back(), at(i), at(i + 1), at(i + 2), deviation, 0, contours.back());
      // A cubic takes three path elements: the curve element and two data elements.
      i += 2;
    }
  }
  for (TContour& c : contours) {
    TContour clean;
    for (const TKEL_OutlinePoint& p : c)
      if (clean.empty() || p.x != clean.back().x || p.y != clean.back().y) clean.push_back(p);
    while (clean.size() > 1 && clean.back().x == clean.front().x && clean.back().y == clean.front().y) clean.pop_back();
    c = std::move(clean);
  }
  // Fewer than three points enclose no area. This must follow the cleaning: (0, 0), (1, 0), (1,
  // 0), (0, 0) shrinks to two points and goes.
  std::erase_if(contours, [](const TContour& c) { return c.size() < 3; });
  return contours;
}

// Positive for a counter-clockwise outline with y up: the unit square (0, 0), (1, 0), (1, 1), (0,
// 1) sums to 2 and gives 1.
double SignedArea(const TContour& c) {
  double area = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const TKEL_OutlinePoint& a = c[i];
    const TKEL_OutlinePoint& b = c[(i + 1) % c.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

}  // namespace

bool TKEL_OutlineTessellator::Tessellate(const std::vector<std::vector<TKEL_OutlinePoint>>& contours,
                                         std::vector<TKEL_OutlinePoint>& points, std::vector<uint32_t>& triangles) {
  points.clear();
  triangles.clear();
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  TTessState state;
  state.Points = &points;
  state.Triangles = &triangles;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&TessBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&TessEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&TessError));
  // GLU's default odd rule would leave holes where two strokes running the same way overlap.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  // Counter-clockwise triangles seen from +z.
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &state);
  for (const auto& contour : contours) {
    gluTessBeginContour(tess);
    for (const TKEL_OutlinePoint& p : contour) {
      const uint32_t index = static_cast<uint32_t>(points.size());
      points.push_back(p);
      state.Coordinates.push_back({p.x, p.y, 0});
      gluTessVertex(tess, state.Coordinates.back().data(), DataOf(index));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  // The vector is read in threes, so a leftover index counts as a failure. On failure points and
  // triangles may hold partial results.
  if (triangles.size() % 3 != 0) state.Failed = true;
  return !state.Failed;
}

// The pixelSize must be the size set in font, since 1 / pixelSize turns the outline into em units.
// The metrics are set before the filling, so they survive a false return.
bool BuildGlyphMesh(const QFont& font, double pixelSize, uint32_t character, float deviation, float extrusion,
                    TKEL_GlyphMesh& mesh) {
  mesh = {};
  const QString text(QChar(static_cast<char16_t>(character)));
  const double em = 1 / pixelSize;
  const QFontMetricsF metrics(font);
  QPainterPath path;
  path.addText(QPointF(0, 0), font, text);
  const QRectF box = path.boundingRect();
  mesh.Metrics.CellIncX = static_cast<float>(metrics.horizontalAdvance(text) * em);
  if (!box.isEmpty()) {
    mesh.Metrics.BlackBoxX = static_cast<float>(box.width() * em);
    mesh.Metrics.BlackBoxY = static_cast<float>(box.height() * em);
    mesh.Metrics.OriginX = static_cast<float>(box.left() * em);
    // Qt's y runs down, so a top edge at -192 with a size of 256 becomes 0.75 above the baseline.
    mesh.Metrics.OriginY = static_cast<float>(-box.top() * em);
  }
  const std::vector<TContour> contours = Contours(path, em, deviation);
  if (contours.empty()) return true;  // a blank: metrics only
  std::vector<TKEL_OutlinePoint> points;
  std::vector<uint32_t> triangles;
  if (!TKEL_OutlineTessellator().Tessellate(contours, points, triangles)) return false;

  auto add = [&](const TKEL_OutlinePoint& p, float z, float nx, float ny, float nz) {
    mesh.Vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), z, nx, ny, nz, 0, 0, 0, 0, 0, 0});
    return static_cast<uint32_t>(mesh.Vertices.size() - 1);
  };
  // The faces: towards the viewer (at -z) clockwise as it sees them, the back one as well.
  const float front = -extrusion;
  const uint32_t frontBase = static_cast<uint32_t>(mesh.Vertices.size());
  // Front and back need their own vertices because their normals differ. With 4 points the front
  // uses 0 to 3 and the back 4 to 7; a triangle 0, 1, 2 becomes 0, 2, 1 and 4, 5, 6.
  for (const TKEL_OutlinePoint& p : points) add(p, front, 0, 0, -1);
  const uint32_t backBase = static_cast<uint32_t>(mesh.Vertices.size());
  for (const TKEL_OutlinePoint& p : points) add(p, 0, 0, 0, 1);
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    mesh.Indices.insert(mesh.Indices.end(),
                        {frontBase + triangles[t], frontBase + triangles[t + 2], frontBase + triangles[t + 1]});
    mesh.Indices.insert(mesh.Indices.end(),
                        {backBase + triangles[t], backBase + triangles[t + 1], backBase + triangles[t + 2]});
  }
  // The sides, each edge a quad facing away from the filled side. The filled side is the
  // same for every outline of a glyph (its holes turn the other way): the one the largest
  // outline has on its left when it runs counter-clockwise.
  double largest = 0;
  for (const TContour& contour : contours)
    if (const double area = SignedArea(contour); std::abs(area) > std::abs(largest)) largest = area;
  const bool counterClockwise = largest > 0;
  for (const TContour& contour : contours) {
    for (size_t i = 0; i < contour.size(); ++i) {
      const TKEL_OutlinePoint& p0 = contour[i];
      const TKEL_OutlinePoint& p1 = contour[(i + 1) % contour.size()];
      const double dx = p1.x - p0.x, dy = p1.y - p0.y, length = std::hypot(dx, dy);
      if (length == 0) continue;
      // For a counter-clockwise outline the bottom edge (1, 0) gets the normal (0, -1), away from
      // the filling. A hole runs the other way, so the same formula points into the hole.
      const float nx = static_cast<float>((counterClockwise ? dy : -dy) / length);
      const float ny = static_cast<float>((counterClockwise ? -dx : dx) / length);
      // Four vertices for each edge, shared with no neighbour, keep the wall's normal flat. The
      // two index orders below give the walls the same outward winding as the faces.
      const uint32_t a = add(p0, front, nx, ny, 0), b = add(p1, front, nx, ny, 0);
      const uint32_t c = add(p1, 0, nx, ny, 0), d = add(p0, 0, nx, ny, 0);
      if (counterClockwise)
        mesh.Indices.insert(mesh.Indices.end(), {a, b, c, a, c, d});
      else
        mesh.Indices.insert(mesh.Indices.end(), {a, c, b, a, d, c});
    }
  }
  return true;
}

bool TKEL_TextMeshes::Build(const std::string& fontName, uint32_t style) {
  // Outlines at a large size keep their points exact in em units.
  constexpr double kPixelSize = 256;
  QFont font(QString::fromStdString(fontName));
  font.setPixelSize(static_cast<int>(kPixelSize));
  font.setBold(style & 1);
  font.setItalic(style & 2);
  font.setUnderline(style & 4);
  font.setStrikeOut(style & 8);
  // Hinting would pull the outline onto the pixel grid of this one size.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  bool any = false;
  VerticalPadding = GlyphOriginY = 0;
  // Starting below zero lets the first character set GlyphOriginY even if its box is empty. Of
  // equally tall boxes the first one counts.
  float tallest = -1;
  for (int32_t c = kFirstChar; c <= kLastChar; ++c) {
    TKEL_GlyphMesh& glyph = glyphs_[static_cast<size_t>(c - kFirstChar)];
    glyph = {};
    if (c == kLastChar) continue;
    // One character that fails doesn't stop the others; its metrics still enter the measures
    // below.
    if (BuildGlyphMesh(font, kPixelSize, static_cast<uint32_t>(c), kDeviation, kExtrusion, glyph) &&
        !glyph.Indices.empty())
      any = true;
    VerticalPadding = std::max({VerticalPadding, glyph.Metrics.BlackBoxY, glyph.Metrics.CellIncY});
    if (glyph.Metrics.BlackBoxY > tallest) {
      tallest = glyph.Metrics.BlackBoxY;
      GlyphOriginY = glyph.Metrics.OriginY;
    }
  }
  return any;
}

// Null outside 32 to 127. The mesh belongs to this object, and the next Build overwrites it in
// place.
const TKEL_GlyphMesh* TKEL_TextMeshes::Glyph(int32_t c) const {
  if (c < kFirstChar || c > kLastChar) return nullptr;
  return &glyphs_[static_cast<size_t>(c - kFirstChar)];
}
