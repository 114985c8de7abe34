// The warped surface of a configuration: its four edge chains, the blend between them,
// the inner points' pushes, and the mesh and soft-edge coordinates built from it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "output/warp/KEL_WarpConfiguration.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

namespace {

constexpr float kWarpPi = std::numbers::pi_v<float>;

// The corner that ends the edge starting at `corner`.
uint8_t EndCorner(uint8_t corner) { return static_cast<uint8_t>((corner + 1) % 4); }

// The falloff of an inner point along one axis, 1 at its source, 0 at its anchors.
float InnerWeight(float at, float source, float lowAnchor, float highAnchor) {
  // Each side is a straight ramp: with the source at 0.5 and the low anchor at 0.2, a place at
  // 0.35 weighs 0.15 / 0.3 = 0.5. If d comes out as zero, the quotient is discarded and the weight
  // is 1.
  float d, w;
  if (at < source) {
    d = source - lowAnchor;
    w = (at - lowAnchor) / d;
  } else {
    d = highAnchor - source;
    w = (highAnchor - at) / d;
  }
  return d > 0 ? w : 1.0f;
}

}  // namespace

// Finds the segment that holds t and evaluates it as a Hermite cubic with its own parameter from 0
// to 1. The walk stops at the first line point at or past t, so it relies on line points standing
// in rising SourceFactor order.
TKEL_Vector3f TKEL_WarpConfiguration::EvaluateEdge(const TKEL_WarpPoint& startCorner, float t) const {
  const TKEL_WarpPoint* p = &startCorner;
  // A corner ends the edge whatever factor a file gave it.
  while (p->Next && !ring_.IsAnchor(p->Next) && p->Next->SourceFactor > 0 && p->Next->SourceFactor < t) p = p->Next;
  const TKEL_WarpPoint* n = p->Next ? p->Next : p;
  const float a = p->SourceFactor;
  float b = n->SourceFactor;
  // An end corner with factor 0 counts as 1. With a line point at 0.25 before such a corner, t =
  // 0.5 gives s = 0.25 / 0.75, a third of the way along the last segment.
  if (!(b > a)) b = 1;
  const float s = (t - a) / (b - a);
  TKEL_Vector3f p0 = p->Position, p1 = n->Position;
  // GetWarpedPosition blends this mesh type half and half, and on a border the other pair of edges
  // yields the straight line between the corners. The edge must therefore overshoot to meet its
  // line point: with the line at height 0.5 and the point at 0.4, the mirrored point is 0.3, and
  // the mean of 0.3 and 0.5 is 0.4 again.
  if (Meshtype == 0 && startCorner.Type < 4) {
    const TKEL_Vector3f from = startCorner.Position;
    const TKEL_Vector3f to = ring_.Anchor(EndCorner(startCorner.Type)).Position;
    // Line points are mirrored through their place on the straight edge.
    if (!ring_.IsAnchor(p)) p0 = p->Position * 2 - (from + (to - from) * p->SourceFactor);
    if (!ring_.IsAnchor(n)) p1 = n->Position * 2 - (from + (to - from) * n->SourceFactor);
  }
  return Hermite(p0, p->CVNext, p1, n->CVPrev, s);
}

// Blends two surfaces, one spanned between the top and bottom edges and one between left and
// right, then adds the pushes of the inner points. Where the areas of several inner points
// overlap, their pushes add up.
TKEL_Vector3f TKEL_WarpConfiguration::GetWarpedPosition(const TKEL_WarpPoint* excludedInnerPoint, float u,
                                                        float v) const {
  TKEL_Vector3f d;
  for (const TKEL_WarpPoint& q : ring_.InnerPoints()) {
    if (&q == excludedInnerPoint) continue;
    // On or outside its anchor lines a point pushes nothing, so the surface stays continuous
    // there. Inside, the two axis weights multiply: 0.5 and 0.5 move the surface by a quarter of
    // the point's own shift.
    if (!(q.LeftAncor < u && u < q.RightAncor && q.TopAncor < v && v < q.BottomAncor)) continue;
    float wu = InnerWeight(u, q.SourcePosition.x, q.LeftAncor, q.RightAncor);
    float wv = InnerWeight(v, q.SourcePosition.y, q.TopAncor, q.BottomAncor);
    // The cosine form eases in and out instead of running straight: 0.25 becomes about -0.15 and 1
    // becomes -1. Both factors are zero or negative, and fabs below drops any sign from their
    // product.
    if (q.CalcType == 1) {
      wu = (std::cos(kWarpPi * wu) - 1) / 2;
      wv = (std::cos(kWarpPi * wv) - 1) / 2;
    }
    const float w = std::fabs(wu * wv);
    TKEL_Vector3f delta = q.Position - q.SourcePosition;
    delta.y = -delta.y;  // texture rows run down, screen y up
    d = d + delta * w;
  }
  // The ring runs clockwise from the top-left corner, so the bottom and left edges start at the
  // far end. Their parameters are reversed to make all four edges refer to the same (u, v).
  const TKEL_Vector3f top = EvaluateEdge(ring_.Anchor(wcTopLeft), u);
  const TKEL_Vector3f bottom = EvaluateEdge(ring_.Anchor(wcBottomRight), 1 - u);
  const TKEL_Vector3f left = EvaluateEdge(ring_.Anchor(wcBottomLeft), 1 - v);
  const TKEL_Vector3f right = EvaluateEdge(ring_.Anchor(wcTopRight), v);
  const TKEL_Vector3f a = top + (bottom - top) * v;
  const TKEL_Vector3f b = left + (right - left) * u;
  float w = 0.5f;
  // The weight is 0 on the top and bottom borders and 1 on the left and right, so the surface
  // follows its edges without mirroring. At u = 0.5, v = 0.25, du is 1 and dv is 0.5, giving w =
  // 0.5 * sin(45 degrees), about 0.35. Equal distances keep 0.5, which also avoids 0 / 0 in the
  // corners.
  if (Meshtype == 2) {
    const float du = (0.5f - std::fabs(u - 0.5f)) * 2, dv = (0.5f - std::fabs(v - 0.5f)) * 2;
    if (dv < du)
      w = std::clamp(0.5f * std::sin(dv / du * kWarpPi / 2), 0.0f, 0.5f);
    else if (du < dv)
      w = std::clamp(1 - 0.5f * std::sin(du / dv * kWarpPi / 2), 0.5f, 1.0f);
  }
  return a + (b - a) * w + d;
}

// v comes before u here, the reverse of GetWarpedPosition. Swapped arguments still compile but
// transpose the picture.
void TKEL_WarpConfiguration::ComputeVertex(TKEL_WarpVertex& vertex, bool forEditor,
                                           const TKEL_WarpPoint* excludedInnerPoint, float v, float u,
                                           const TKEL_WarpOutputBorder& border) const {
  vertex.Position = GetWarpedPosition(excludedInnerPoint, u, v);
  vertex.Tex[0][0] = u;
  vertex.Tex[0][1] = v;
  if (forEditor) return;
  const float hx = static_cast<float>(border.Border) / static_cast<float>(std::max(1, border.BackbufferWidth));
  const float hy = static_cast<float>(border.Border) / static_cast<float>(std::max(1, border.BackbufferHeight));
  // A border of 0 leaves the position unchanged. With a border of 1 and a width of 1000, hx is
  // 0.001 and x = -0.5 becomes -0.5015.
  vertex.Position.x = (2 * hx + 1) * vertex.Position.x - hx / 2;
  vertex.Position.y = (2 * hy + 1) * vertex.Position.y + hy / 2;
  vertex.Tex[5][0] = u;
  vertex.Tex[5][1] = v;
}

// Active edges fill the texture sets from 1 without gaps, so a set number does not identify an
// edge: with only right and bottom active, they land in sets 1 and 2.
void TKEL_WarpConfiguration::ComputeSoftedgeTexCoords(const TKEL_SoftedgeCoordInputs& in, TKEL_WarpVertex& vertex,
                                                      float v, float u) const {
  const float W = static_cast<float>(std::max(1, in.Width)), H = static_cast<float>(std::max(1, in.Height));
  const float HW = static_cast<float>(in.HeadWidth), HH = static_cast<float>(in.HeadHeight);
  int k = 1;
  for (int e = 1; e <= 4 && k <= 4; ++e) {
    const TKEL_SoftedgeBand& band = in.Edges[e];
    if (!band.Active) continue;
    float x = u, y = v;
    if (band.MaskWarp) {
      // The mask's shift is applied in reverse, because moving a lookup coordinate one way moves
      // the picture the other way: a u of 0.3 that the mask warp carries to 0.35 is looked up at
      // 0.25. The 0.5 terms turn centred, y-up positions into texture space.
      const TKEL_Vector3f p = band.MaskWarp->GetWarpedPosition(nullptr, u, v);
      x = 2 * u - (p.x + 0.5f);
      y = 2 * v - (0.5f - p.y);
    }
    const float a0 = band.Start, a1 = band.End, span = band.Hi - band.Lo;
    float ramp = 1.0f;
    switch (e) {
      case 1:
        // The ramp is linear from Lo to Hi and is not clamped. With Start 0, End 100 and W 1000, x
        // = 0.0505 lies half way between them. An empty band keeps the ramp at 1.
        if (a1 > a0) ramp = (x - (a0 + 0.5f) / W) / ((a1 - a0) / W) * span + band.Lo;
        break;
      case 2:
        if (a1 > a0) ramp = ((1 - x) - (HW - a1 + 1.5f) / W) / ((a1 - a0) / W) * span + band.Lo;
        break;
      case 3:
        // Top and bottom bands have End smaller than Start. Inside the band both numerator and
        // divisor are negative, so the quotient still runs from 0 at Lo to 1 at Hi.
        if (a1 < a0) ramp = ((1 - y) - (HH - a1 + 1.5f) / H) / ((a1 - a0) / H) * span + band.Lo;
        break;
      default:
        if (a1 < a0) ramp = (y - (a0 + 0.5f) / H) / ((a1 - a0) / H) * span + band.Lo;
        break;
    }
    vertex.Tex[k][0] = e <= 2 ? v : u;
    vertex.Tex[k][1] = ramp;
    ++k;
  }
}

void TKEL_WarpConfiguration::SortEdges() {
  for (uint8_t c : {wcTopLeft, wcBottomRight, wcTopRight, wcBottomLeft}) SortEdge(ring_.Anchor(c));
}

// Moves a line point forward past neighbours with smaller factors: 0.6, 0.4, 0.8 becomes 0.4, 0.6,
// 0.8. Equal factors keep their order, and corners are clamped but never moved.
void TKEL_WarpConfiguration::SortEdge(TKEL_WarpPoint& startCorner) {
  TKEL_WarpPoint* p = &startCorner;
  // A ring longer than its points would be broken; the count bounds the pass.
  for (size_t guard = 0; p && guard <= ring_.LinePointCount() + 4; ++guard) {
    // The negated test also catches NaN, which would fail a plain comparison with 0.
    if (!(p->SourceFactor >= 0)) p->SourceFactor = 0;
    if (p->SourceFactor > 1) p->SourceFactor = 1;
    const bool line = !ring_.IsAnchor(p);
    if (line) {
      TKEL_WarpPoint* x = p->Next;
      while (!ring_.IsAnchor(x) && x->SourceFactor < p->SourceFactor) x = x->Next;
      TKEL_PointRing::MoveBefore(*p, *x);
    }
    p = p->Next;
    if (ring_.IsAnchor(p)) break;
  }
}

// Sorting comes first because the linear tangent lengths below are measured between neighbours in
// the ring. The handles are placed last, once direction and length of both tangents are settled.
void TKEL_WarpConfiguration::UpdateControlVectors(const TKEL_WarpOutputBorder& border) {
  SortEdges();
  const bool selected = SelectedPoint != nullptr;
  const TKEL_WarpPoint* first = &ring_.Anchor(wcTopLeft);
  TKEL_WarpPoint* p = &ring_.Anchor(wcTopLeft);
  // The distance between neighbouring factors, with a wrap at the corner: from a line point at
  // 0.75 to an end corner at 0 it is -0.75 + 1 = 0.25. Two corners with equal factors span the
  // whole edge, 1.
  auto span = [](float d) {
    if (d < 0) d += 1;
    if (d == 0) d = 1;
    return d;
  };
  for (size_t guard = 0; guard <= ring_.LinePointCount() + 4; ++guard) {
    if (selected && p->CVsRelative) {
      // The tangent being dragged leads and the other takes its direction but keeps its own
      // length. Part 1 leads with CVPrev, parts 0 and 2 with CVNext.
      if (SelectedPart == 1 && Length(p->CVPrev) > 0) p->CVNext = Normalize(p->CVPrev) * p->CVNextLength;
      if ((SelectedPart == 0 || SelectedPart == 2) && Length(p->CVNext) > 0)
        p->CVPrev = Normalize(p->CVNext) * p->CVPrevLength;
    }
    if (p->CVPrevLengthLinear && Length(p->CVPrev) > 0 && p->Prev) {
      p->CVPrev = Normalize(p->CVPrev) * span(p->SourceFactor - p->Prev->SourceFactor);
      p->CVPrevLength = Length(p->CVPrev);
    }
    if (p->CVNextLengthLinear && Length(p->CVNext) > 0 && p->Next) {
      p->CVNext = Normalize(p->CVNext) * span(p->Next->SourceFactor - p->SourceFactor);
      p->CVNextLength = Length(p->CVNext);
    }
    ApplyFixedTangentLengths(*p);
    if (selected && p->CVsSameLength) {
      // A linear length follows from the spacing of the points, so it is not overwritten by the
      // other side's length.
      if (SelectedPart == 1 && Length(p->CVPrev) > 0 && !p->CVNextLengthLinear) {
        p->CVNext = Normalize(p->CVNext) * p->CVPrevLength;
        p->CVNextLength = p->CVPrevLength;
      }
      if ((SelectedPart == 0 || SelectedPart == 2) && Length(p->CVNext) > 0 && !p->CVPrevLengthLinear) {
        p->CVPrev = Normalize(p->CVPrev) * p->CVNextLength;
        p->CVPrevLength = p->CVNextLength;
      }
    }
    PlaceTangentHandles(*p);
    p = p->Next;
    if (!p || p == first) break;
  }
  // Each inner point is left out of its own evaluation, so its markers show the surface as it
  // would be without its push. The output border is included, which keeps the handles aligned with
  // the output mesh.
  for (TKEL_WarpPoint& q : ring_.InnerPoints()) {
    auto at = [&](float u, float v) {
      TKEL_WarpVertex vx;
      ComputeVertex(vx, false, &q, v, u, border);
      return vx.Position;
    };
    q.SourceMarker = at(q.SourcePosition.x, q.SourcePosition.y);
    q.SourceMarker.z = 0;
    q.DestMarker = at(q.Position.x, q.Position.y);
    q.DestMarker.z = 0;
    q.TopAnchorHandle = at(q.SourcePosition.x, q.TopAncor);
    q.LeftAnchorHandle = at(q.LeftAncor, q.SourcePosition.y);
    q.BottomAnchorHandle = at(q.SourcePosition.x, q.BottomAncor);
    q.RightAnchorHandle = at(q.RightAncor, q.SourcePosition.y);
  }
  if (manager_) manager_->InvalidateEditedWarp(this);
}

void TKEL_WarpConfiguration::BuildMesh(std::vector<TKEL_WarpVertex>& vertices, std::vector<uint32_t>& indices,
                                       bool forEditor, const TKEL_WarpOutputBorder& border) const {
  // The resolution fields are public and can bypass their setters, so the range is enforced again
  // here.
  const uint32_t X = static_cast<uint32_t>(std::clamp(GridResolutionX, 1, kMaxWarpGridResolution));
  const uint32_t Y = static_cast<uint32_t>(std::clamp(GridResolutionY, 1, kMaxWarpGridResolution));
  // A grid of 40 x 40 cells has 41 x 41 = 1681 vertices. Assigning resets every texture set, so
  // FillSoftedgeTexCoords has to run after this.
  vertices.assign(static_cast<size_t>(X + 1) * (Y + 1), TKEL_WarpVertex{});
  for (uint32_t r = 0; r <= Y; ++r)
    for (uint32_t c = 0; c <= X; ++c)
      ComputeVertex(vertices[r * (X + 1) + c], forEditor, nullptr, static_cast<float>(r) / static_cast<float>(Y),
                    static_cast<float>(c) / static_cast<float>(X), border);
  indices.resize(static_cast<size_t>(X) * Y * 6);
  uint32_t* out = indices.data();
  for (uint32_t r = 0; r < Y; ++r)
    for (uint32_t c = 0; c < X; ++c) {
      // C is the cell's top-left vertex and C + X + 1 the one below it. For X = 2 the first cell
      // gives the triangles 3, 0, 1 and 3, 1, 4.
      const uint32_t C = c + (X + 1) * r;
      const uint32_t tri[6] = {C + X + 1, C, C + 1, C + X + 1, C + 1, C + X + 2};
      out = std::copy(tri, tri + 6, out);
    }
}

void TKEL_WarpConfiguration::FillSoftedgeTexCoords(std::vector<TKEL_WarpVertex>& vertices,
                                                   const TKEL_SoftedgeCoordInputs& in) const {
  const uint32_t X = static_cast<uint32_t>(std::clamp(GridResolutionX, 1, kMaxWarpGridResolution));
  const uint32_t Y = static_cast<uint32_t>(std::clamp(GridResolutionY, 1, kMaxWarpGridResolution));
  // The vertices must come from BuildMesh at the current resolution; another count would make the
  // row arithmetic below address wrong vertices, so they are left untouched.
  if (vertices.size() != static_cast<size_t>(X + 1) * (Y + 1)) return;
  for (uint32_t r = 0; r <= Y; ++r)
    for (uint32_t c = 0; c <= X; ++c)
      ComputeSoftedgeTexCoords(in, vertices[r * (X + 1) + c], static_cast<float>(r) / static_cast<float>(Y),
                               static_cast<float>(c) / static_cast<float>(X));
}
