/*
 * Turns mouse events in the warp and mask editor views into hovering, selecting, dragging,
 * inserting, deleting and panning of their points. Record stores the event in the configuration,
 * TPicker derives a pick ray and a point on the plane z = 0, and Step decides what the event
 * means. Step is shared by both views, which pass in their own drag, double-click and pan
 * functions. The action functions at the end run all this under the device lock and carry out a
 * requested deletion only after releasing it. Selection, drag and hover state live in the
 * configuration and link one event to the next.
 */
#include "renderer/KEL_WarpEditorMouse.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

#include "output/OutputRendererPeer.h"

namespace {

constexpr float kMaskFieldOfView = 0.4886921905584123f;  // 28 degrees

// Our matrices are row-vector [row][column]; glm reads them as their transposes, whose
// inverse read back is the inverse in our layout.
bool Invert(const TMatrix4& m, TMatrix4& out) {
  const glm::mat4 g = glm::make_mat4(&m[0][0]);
  // A matrix without an inverse is reported and leaves out untouched; the callers then have no ray
  // or no plane point.
  if (glm::determinant(g) == 0) return false;
  const glm::mat4 i = glm::inverse(g);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = i[r][c];
  return true;
}

void RowTimes(const float v[4], const TMatrix4& m, float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
}

void WorldViewProjection(const TKEL_WarpTransforms& t, TMatrix4& wvp) {
  TMatrix4 wv;
  // A row vector meets the world matrix first, then the view, then the projection.
  MatrixMultiply(wv, t.View, t.World);
  MatrixMultiply(wvp, t.Projection, wv);
}

// The configuration-independent half of an event: the pick ray, the world point and the
// probes, with their effects on the hover and selection state.
class TPicker {
 public:
  TPicker(TKEL_PointConfiguration& c, const TKEL_EditorView& view, const TKEL_EditorMouseInput& in, bool left,
          float zoom)
      : c_(c), in_(in), left_(left), radius_(EditorPickRadius(zoom)) {
    // EditorPickRay reads only the scale terms of the projection, so the off-centre shift is added
    // to the mouse first: with a width of 1000 and a shift of 0.1, x = 400 becomes 500, the
    // middle. The plane point inverts the whole projection, shift included, and therefore takes
    // the raw position.
    const float mx = static_cast<float>(in.ClientWidth) * view.Transforms.ProjectionShift[0] + static_cast<float>(in.X);
    const float my = static_cast<float>(in.ClientHeight) * view.Transforms.ProjectionShift[1] + static_cast<float>(in.Y);
    hasRay_ = EditorPickRay(view, mx, my, in.ClientWidth, in.ClientHeight, ray_);
    hasWorld_ = EditorPlanePoint(view, static_cast<float>(in.X), static_cast<float>(in.Y), world_);
  }
  bool HasRay() const { return hasRay_; }
  bool HasWorld() const { return hasWorld_; }
  const TKEL_Vector3f& World() const { return world_; }

  bool Hits(const TKEL_WarpPoint& q, bool inner, int32_t part) const {
    return hasRay_ && RayMeetsSphere(ray_, EditorPartPosition(q, inner, part), radius_);
  }
  // A probe that keeps the hover flags, the hovered and, with the left button down, the
  // selected and dragged point.
  bool Select(TKEL_WarpPoint& q, bool inner, int32_t part, bool& redraw) {
    const bool hit = Hits(q, inner, part);
    uint8_t& flag = q.HoverFlags[part];
    if (hit) {
      // A redraw is asked for only when the hover state changes or the left button acts, so moving
      // about on one marker doesn't repaint each time.
      if (!flag) redraw = true;
      flag = 1;
      c_.HoverPoint = &q;
      c_.EditorMouse.HoverPart = static_cast<int8_t>(part);
      if (left_) {
        c_.SelectedPoint = c_.DraggedPoint = &q;
        c_.SelectedPart = static_cast<uint8_t>(part);
        redraw = true;
      }
    } else {
      if (flag) redraw = true;
      flag = 0;
      // The hover is cleared only if it still names this very part; a hover on another part of the
      // same point must survive this miss.
      if (c_.HoverPoint == &q && c_.EditorMouse.HoverPart == part) c_.HoverPoint = nullptr;
      // A double-click that misses the dragged point lets it go, so that it doesn't follow the
      // next move.
      if (!left_ && c_.DraggedPoint == &q && in_.Message == emLeftDoubleClick) {
        c_.DraggedPoint = nullptr;
        redraw = true;
      }
    }
    return hit;
  }
  // Probes the parts in order up to the first hit, which sets the grab offset.
  template <size_t N>
  bool SelectFirst(TKEL_WarpPoint& q, bool inner, const int32_t (&parts)[N], bool& redraw) {
    for (int32_t part : parts)
      if (Select(q, inner, part, redraw)) {
        // The offset from the marker's centre to the pointer is subtracted again while dragging,
        // so the marker doesn't jump: grabbed 0.02 right of its centre and pulled to 0.30, it goes
        // to 0.28.
        c_.EditorMouse.GrabOffset = world_ - EditorPartPosition(q, inner, part);
        return true;
      }
    return false;
  }

 private:
  TKEL_PointConfiguration& c_;
  const TKEL_EditorMouseInput& in_;
  bool left_;
  float radius_;
  TKEL_PickRay ray_;
  bool hasRay_ = false, hasWorld_ = false;
  TKEL_Vector3f world_;
};

// Part numbers as in EditorPartPosition. On a ring point 0 is the point, 1 and 2 are its tangent
// handles. The order is the priority where markers overlap.
constexpr int32_t kRingParts[] = {0, 1, 2};
constexpr int32_t kInnerParts[] = {0, 3};
// The anchor grips 4 to 7 are probed only on the selected inner point.
constexpr int32_t kSelectedInnerParts[] = {0, 3, 6, 7, 4, 5};

struct TEventButtons {
  bool left, right, skip;
};

// Steps 1 and 2 of every event: the mouse record, and whether the event repeats the last.
TEventButtons Record(TKEL_PointConfiguration& c, const TKEL_EditorMouseInput& in) {
  TKEL_PointEditorMouse& m = c.EditorMouse;
  // The previous position is taken before anything else, so Step can measure the movement since
  // the last event.
  m.PrevX = m.X;
  m.PrevY = m.Y;
  // The release still counts as pressed, so the event that ends a click is handled as part of it.
  // The button reads as up from the next event on.
  const bool left = in.LeftHeld || in.Message == emLeftDown || in.Message == emLeftUp;
  const bool right = in.RightHeld || in.Message == emRightDown || in.Message == emRightUp;
  // An event that repeats position and buttons during a drag is skipped, as it would move nothing.
  // Double-clicks are exempt because they act without any movement.
  if (in.Message != emLeftDoubleClick && c.DraggedPoint && left == m.Left && right == m.Right && in.X == m.X &&
      in.Y == m.Y)
    return {left, right, true};
  m.LastMessage = in.Message;
  m.Left = left;
  m.Right = right;
  m.X = in.X;
  m.Y = in.Y;
  return {left, right, false};
}

// Points are told apart by address, not by value, so p must point into the configuration itself. A
// null p is no inner point.
bool IsInner(const TKEL_PointConfiguration& c, const TKEL_WarpPoint* p) {
  for (const TKEL_WarpPoint& q : c.Points().InnerPoints())
    if (&q == p) return true;
  return false;
}

// An inner point's part moved by the mouse to n: the markers live in screen space (y up),
// the point's fields in texture space (y down).
void DragInnerPart(TKEL_WarpPoint& q, int32_t part, const TKEL_Vector3f& n, bool completely) {
  const TKEL_Vector3f m = EditorPartPosition(q, true, part);
  // The y difference is reversed between the two spaces: a marker moved up from 0.2 to 0.3 changes
  // the field by -0.1.
  const TKEL_Vector3f d{n.x - m.x, m.y - n.y, 0};
  auto moveAnchors = [&] {
    q.LeftAncor += d.x;
    q.RightAncor += d.x;
    q.TopAncor += d.y;
    q.BottomAncor += d.y;
  };
  switch (part) {
    case 0:
      q.SourcePosition = q.SourcePosition + d;
      q.SourcePosition.z = 0;
      // Moving completely shifts source, destination and all four anchors by the same amount,
      // which keeps their distances. Otherwise only the grabbed position moves.
      if (completely) {
        q.Position = q.Position + d;
        moveAnchors();
      }
      break;
    case 3:
      q.Position = q.Position + d;
      if (completely) {
        q.SourcePosition = q.SourcePosition + d;
        moveAnchors();
      }
      break;
    case 4: q.LeftAncor += d.x; break;
    case 5: q.RightAncor += d.x; break;
    case 6: q.TopAncor += d.y; break;
    case 7: q.BottomAncor += d.y; break;
    default: break;
  }
}

void DragHandle(TKEL_WarpPoint& q, int32_t part, const TKEL_Vector3f& n) {
  // The control vectors change by four times the handle's movement, with opposite signs: 0.1 to
  // the right adds 0.4 to CVNext.x but takes 0.4 from CVPrev.x. The handles are then placed anew,
  // so the next event measures from where they now stand.
  if (part == 1) q.CVPrev = q.CVPrev + (q.PrevHandle - n) * 4;
  if (part == 2) q.CVNext = q.CVNext - (q.NextHandle - n) * 4;
  PlaceTangentHandles(q);
}

// Steps 4 to 6 of an event, shared by the two views; the view-specific parts are given.
template <typename Drag, typename DoubleClick, typename Pan>
TKEL_EditorMouseResult Step(TKEL_PointConfiguration& c, TPicker& pick, const TEventButtons& b,
                            const TKEL_EditorMouseInput& in, Drag drag, DoubleClick doubleClick, Pan pan) {
  TKEL_EditorMouseResult r;
  const int32_t msg = in.Message;
  const bool leftClick = msg == emLeftDown || msg == emLeftUp;
  // 4. A drag ends once the button is up and the point has left the pointer.
  if (c.DraggedPoint && !b.left && msg != emLeftDoubleClick && pick.HasRay() &&
      !pick.Hits(*c.DraggedPoint, IsInner(c, c.DraggedPoint), 0)) {
    for (int k = 0; k < 3; ++k) c.DraggedPoint->HoverFlags[k] = 0;
    c.DraggedPoint = nullptr;
    r.Redraw = true;
  }
  // With the right button alone only the re-centring below applies. A left button held as well
  // takes precedence.
  if (b.left || !b.right) {
    if (msg == emLeftDoubleClick && !b.right) {
      if (pick.HasRay() && pick.HasWorld()) doubleClick(r);
    } else if (!c.DraggedPoint || !b.left) {
      if (pick.HasRay()) {
        // Markers are probed while hovering and on clicks, but not while the left button is merely
        // held; a pull that began on empty space therefore can't pick up points it passes over.
        if (!b.left || leftClick) {
          // The selected part is tried first, so it keeps its grip where other markers lie on top
          // of it.
          if (TKEL_WarpPoint* s = c.SelectedPoint) {
            const bool inner = IsInner(c, s);
            if (pick.Select(*s, inner, c.SelectedPart, r.Redraw))
              c.EditorMouse.GrabOffset = pick.World() - EditorPartPosition(*s, inner, c.SelectedPart);
          }
          // The search ends at the first change that needs a redraw rather than at the first hit.
          // Resting on a marker that is already lit changes nothing, so the remaining points are
          // probed too.
          if (!r.Redraw)
            for (const TKEL_WarpPoint* p : c.Points().RingPoints()) {
              // RingPoints yields const pointers, but the points belong to c, which may be changed
              // here.
              pick.SelectFirst(*const_cast<TKEL_WarpPoint*>(p), false, kRingParts, r.Redraw);
              if (r.Redraw) break;
            }
          for (TKEL_WarpPoint& q : c.Points().InnerPoints()) {
            if (r.Redraw) break;
            if (&q == c.SelectedPoint)
              pick.SelectFirst(q, true, kSelectedInnerParts, r.Redraw);
            else
              pick.SelectFirst(q, true, kInnerParts, r.Redraw);
          }
        }
        // Dragging on empty space pans the view.
        if (!r.Redraw && b.left && !leftClick) {
          const float w = static_cast<float>(in.ClientWidth), h = static_cast<float>(in.ClientHeight);
          // The division by 0.9 cancels the view's own scale of 0.9, so the picture keeps up with
          // the pointer: 81 pixels to the right in a client 900 wide give -0.09 / 0.9 = -0.1.
          // HasRay has already ruled out an empty client area.
          pan(-(static_cast<float>(in.X - c.EditorMouse.PrevX)) / w / 0.9f,
              -(static_cast<float>(in.Y - c.EditorMouse.PrevY)) / h / 0.9f);
          r.Redraw = true;
        }
      }
    } else if (c.DraggedPoint->HoverFlags[c.SelectedPart] && pick.HasWorld()) {
      drag(*c.DraggedPoint, IsInner(c, c.DraggedPoint), pick.World() - c.EditorMouse.GrabOffset);
      c.Modified = true;
      r.Redraw = true;
    }
  }
  // 6. A right click that did not move re-centres the view on the pointer.
  if (b.right && !b.left && (in.X == c.EditorMouse.PrevX || in.Y == c.EditorMouse.PrevY)) {
    const float w = static_cast<float>(in.ClientWidth), h = static_cast<float>(in.ClientHeight);
    // The distance from the middle as a share of the client area: x = 750 of 1000 gives 0.25.
    pan((static_cast<float>(in.X) - w / 2) / w, (static_cast<float>(in.Y) - h / 2) / h);
    r.Redraw = true;
  }
  return r;
}

// Uses Hits rather than Select, so asking changes neither hover nor selection. The double-click
// handlers use it to choose between deleting and inserting.
bool SelectedPartHit(TKEL_PointConfiguration& c, TPicker& pick) {
  TKEL_WarpPoint* s = c.SelectedPoint;
  if (!s) return false;
  if (IsInner(c, s)) return std::any_of(std::begin(kSelectedInnerParts), std::end(kSelectedInnerParts),
                                        [&](int32_t k) { return pick.Hits(*s, true, k); });
  return std::any_of(std::begin(kRingParts), std::end(kRingParts), [&](int32_t k) { return pick.Hits(*s, false, k); });
}

// Mask inner points take no part in the curve; their grips stand at their stored places
// mapped into the mask square.
void PlaceMaskInnerHandles(TKEL_SoftedgeMaskConfiguration& mask) {
  for (TKEL_WarpPoint& q : mask.Points().InnerPoints()) {
    // Texture places run from 0 to 1 with y down, the mask square from -0.5 to 0.5 with y up:
    // (0.25, 0.25) goes to (-0.25, 0.25). Each anchor has one coordinate of its own and borrows
    // the other from the source position.
    auto at = [](float u, float v) { return TKEL_Vector3f{u - 0.5f, 0.5f - v, 0}; };
    q.SourceMarker = at(q.SourcePosition.x, q.SourcePosition.y);
    q.DestMarker = at(q.Position.x, q.Position.y);
    q.TopAnchorHandle = at(q.SourcePosition.x, q.TopAncor);
    q.LeftAnchorHandle = at(q.LeftAncor, q.SourcePosition.y);
    q.BottomAnchorHandle = at(q.SourcePosition.x, q.BottomAncor);
    q.RightAnchorHandle = at(q.RightAncor, q.SourcePosition.y);
  }
}

// The inner block limits the lock to the step itself. If the lock can't be had, the event is
// dropped unrecorded and false is returned. Otherwise the result is the step's redraw wish, or
// whatever DeleteSelectedPoint returns.
template <typename Config, typename StepFn>
bool MouseActionUnlockedQuestion(Config& c, IKEL_OutputRendererPeer* device, StepFn step) {
  TKEL_EditorMouseResult r;
  {
    TKEL_DeviceLockGuard lock(device, kDeviceLockNoTimeOut);
    if (!lock.Held()) return false;
    r = step();
  }
  // The question waits up to 20 s: the outputs must not wait with it.
  if (r.AskDelete) return c.DeleteSelectedPoint();
  return r.Redraw;
}

}  // namespace

// Builds a direction in camera space at depth 1 and turns it into the points' space with the
// inverse world-view matrix, whose last row is the camera's place. The middle of the client area
// gives (0, 0, 1) before the turn; y is negated because client rows run down. The direction isn't
// normalised, which RayMeetsSphere allows for.
bool EditorPickRay(const TKEL_EditorView& view, float mx, float my, int32_t clientWidth, int32_t clientHeight,
                   TKEL_PickRay& ray) {
  const TMatrix4& p = view.Transforms.Projection;
  if (p[0][0] == 0 || p[1][1] == 0 || clientWidth <= 0 || clientHeight <= 0) return false;
  const float d[3] = {(2 * mx / static_cast<float>(clientWidth) - 1) / p[0][0],
                      -(2 * my / static_cast<float>(clientHeight) - 1) / p[1][1], 1};
  TMatrix4 wv, mi;
  MatrixMultiply(wv, view.Transforms.View, view.Transforms.World);
  if (!Invert(wv, mi)) return false;
  ray.Direction = {d[0] * mi[0][0] + d[1] * mi[1][0] + d[2] * mi[2][0],
                   d[0] * mi[0][1] + d[1] * mi[1][1] + d[2] * mi[2][1],
                   d[0] * mi[0][2] + d[1] * mi[1][2] + d[2] * mi[2][2]};
  ray.Origin = {mi[3][0], mi[3][1], mi[3][2]};
  return true;
}

bool EditorPlanePoint(const TKEL_EditorView& view, float x, float y, TKEL_Vector3f& out) {
  const TKEL_Viewport& vp = view.Viewport;
  if (vp.Width == 0 || vp.Height == 0) return false;
  TMatrix4 wvp, inv;
  WorldViewProjection(view.Transforms, wvp);
  if (!Invert(wvp, inv)) return false;
  const float nx = (x - static_cast<float>(vp.X)) / static_cast<float>(vp.Width) * 2 - 1;
  const float ny = 1 - (y - static_cast<float>(vp.Y)) / static_cast<float>(vp.Height) * 2;
  TKEL_Vector3f ends[2];
  // Takes the pointer back through the whole transform at depth 0 and depth 1, the near and far
  // ends of its line of sight.
  for (int i = 0; i < 2; ++i) {
    const float ndc[4] = {nx, ny, static_cast<float>(i), 1};
    float w[4];
    RowTimes(ndc, inv, w);
    if (w[3] == 0) return false;
    ends[i] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
  }
  const float dz = ends[1].z - ends[0].z;
  if (dz == 0) return false;
  // Where that line crosses z = 0: ends at z = -2 and z = 2 give the factor 2 / 4, halfway. A line
  // parallel to the plane was turned away above.
  out = ends[0] + (ends[1] - ends[0]) * (-ends[0].z / dz);
  out.z = 0;
  return true;
}

bool RayMeetsSphere(const TKEL_PickRay& ray, const TKEL_Vector3f& centre, float radius) {
  const float ox = ray.Origin.x - centre.x, oy = ray.Origin.y - centre.y, oz = ray.Origin.z - centre.z;
  const float a = Vec3Dot(ray.Direction, ray.Direction);
  const float b = ox * ray.Direction.x + oy * ray.Direction.y + oz * ray.Direction.z;
  const float c = ox * ox + oy * oy + oz * oz - radius * radius;
  const float disc = b * b - a * c;
  // Met in front of the origin: the far crossing lies ahead.
  return a > 0 && disc > 0 && std::sqrt(disc) > b;
}

// The radius shrinks as the view is enlarged, so the markers keep their grip size on screen: zoom
// 1 gives 0.01, zoom 2 gives 0.005. From zoom 20 on it stays at 0.0005, and a zoom of 0 counts as
// 0.001. The sign of the zoom carries over.
float EditorPickRadius(float zoom) {
  if (zoom >= 0 && zoom < 0.001f) zoom = 0.001f;
  if (zoom < 0 && zoom > -0.001f) zoom = -0.001f;
  float r = 0.01f / zoom;
  if (std::fabs(r) < 0.0005f) r = r < 0 ? -0.0005f : 0.0005f;
  return r;
}

// Part 0, like other numbers without a marker, falls back to the position of a ring point or the
// source marker of an inner one.
TKEL_Vector3f EditorPartPosition(const TKEL_WarpPoint& p, bool inner, int32_t part) {
  if (!inner) return part == 1 ? p.PrevHandle : part == 2 ? p.NextHandle : p.Position;
  switch (part) {
    case 3: return p.DestMarker;
    case 4: return p.LeftAnchorHandle;
    case 5: return p.RightAnchorHandle;
    case 6: return p.TopAnchorHandle;
    case 7: return p.BottomAnchorHandle;
    default: return p.SourceMarker;
  }
}

// Samples the four edges at the grid's resolution and takes the closest sample to t. Returns the
// point to insert after and its place along the edge in sourceFactor, or null if the closest
// sample is beyond maxDistance. Edges 10 or more away are not found, however large maxDistance is.
TKEL_WarpPoint* FindWarpInsertPosition(TKEL_WarpConfiguration& w, const TKEL_Vector3f& t, float maxDistance,
                                       float& sourceFactor) {
  sourceFactor = 0.5f;
  float best = 10;
  TKEL_WarpPoint* edges[4][2] = {{&w.GetTopLeft(), nullptr},
                                 {&w.GetBottomRight(), nullptr},
                                 {&w.GetBottomLeft(), nullptr},
                                 {&w.GetTopRight(), nullptr}};
  const int32_t samples[4] = {w.GridResolutionX, w.GridResolutionX, w.GridResolutionY, w.GridResolutionY};
  TKEL_WarpPoint* winner = nullptr;
  for (int e = 0; e < 4; ++e) {
    const float step = 1.0f / static_cast<float>(std::max(1, samples[e]));
    for (float s = 0; s <= 1; s += step) {
      const float d = Length(w.EvaluateEdge(*edges[e][0], s) - t);
      if (d < best) {
        best = d;
        sourceFactor = s;
        winner = edges[e][0];
      }
    }
  }
  if (!winner || best > maxDistance) return nullptr;
  TKEL_WarpPoint* p = winner;
  for (size_t guard = 0; guard <= w.Points().LinePointCount(); ++guard) {
    TKEL_WarpPoint* n = p->Next;
    // Stops before the next corner or the first point at or past the new factor, so factors stay
    // in ascending order: between 0.2 and 0.6 a factor of 0.5 returns the point at 0.2. The guard
    // ends the walk even if the links form a ring without a corner.
    if (!n || w.Points().IsAnchor(n) || !(n->SourceFactor < sourceFactor)) break;
    p = n;
  }
  return p;
}

TKEL_EditorView ComputeMaskEditorView(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_Viewport& viewport) {
  TKEL_EditorView v;
  v.Viewport = viewport;
  TKEL_WarpEditorTransforms& t = v.Transforms;
  float z = 1;
  if (mask.ViewEnabled) {
    // The limited zoom is written back into the mask, so computing the view can change it: 0.05
    // becomes 0.1, and a negative zoom keeps its sign.
    if (mask.ViewZoom >= 0 && mask.ViewZoom < 0.1f) mask.ViewZoom = 0.1f;
    if (mask.ViewZoom < 0 && mask.ViewZoom > -0.1f) mask.ViewZoom = -0.1f;
    z = mask.ViewZoom;
  }
  const float sx = mask.ViewEnabled ? 0.9f * z * mask.ViewPanX : 0, sy = mask.ViewEnabled ? 0.9f * z * mask.ViewPanY : 0;
  MatrixPerspectiveFovOffCenter(t.Projection, sy, sx, 0.9f * z, 0.9f * z, 1, kMaskFieldOfView, 100, 0.1f);
  t.BaseProjection = t.Projection;
  MatrixLookAtWithRoll(t.View, {0.0001f, -0.0001f, -2.005f}, {0.0001f, -0.0001f, 0}, {0, 1, 0}, 0);
  // The same shifts that went into the projection; TPicker adds them to the mouse, so the two must
  // stay equal.
  t.ProjectionShift[0] = sx;
  t.ProjectionShift[1] = sy;
  t.MouseCorrection[0] = mask.ViewEnabled ? mask.ViewPanX : 0;
  t.MouseCorrection[1] = mask.ViewEnabled ? mask.ViewPanY : 0;
  return v;
}

TKEL_EditorMouseResult WarpEditorMouseStep(TKEL_WarpConfiguration& w, const TKEL_EditorView* view,
                                           const TKEL_EditorMouseInput& in) {
  const TEventButtons b = Record(w, in);
  // Without a view the event is still recorded, which keeps the previous position right for the
  // next one.
  if (b.skip || !view) return {};
  float g = 1;
  if (w.PreviewWarpView) g *= w.Warp_Zoom;
  if (w.PreviewEditorView) g *= w.ViewZoom;
  TPicker pick(w, *view, in, b.left, g);
  const bool completely = w.MoveInnerPointCompletely || in.Shift;
  auto drag = [&](TKEL_WarpPoint& q, bool inner, const TKEL_Vector3f& n) {
    const int32_t part = w.SelectedPart;
    if (inner) {
      DragInnerPart(q, part, n, completely);
    } else if (part == 0) {
      q.Position = n;
      // On a mask warp the source factor follows the point along its edge. The next corner tells
      // which edge that is: before the top right one x = 0.1 gives 0.6, before the bottom right
      // one y = 0.5 gives 0. If no corner is reached the old factor stays.
      if (w.IsMaskWarp() && !w.Points().IsAnchor(&q)) {
        const TKEL_WarpPoint* e = q.Next;
        for (size_t guard = 0; e && !w.Points().IsAnchor(e) && guard <= w.Points().LinePointCount(); ++guard) e = e->Next;
        float f = q.SourceFactor;
        if (e == &w.GetTopRight()) f = q.Position.x + 0.5f;
        else if (e == &w.GetBottomRight()) f = 1 - (q.Position.y + 0.5f);
        else if (e == &w.GetBottomLeft()) f = 1 - (q.Position.x + 0.5f);
        else if (e == &w.GetTopLeft()) f = q.Position.y + 0.5f;
        q.SourceFactor = std::clamp(f, 0.0f, 1.0f);
      }
    } else {
      DragHandle(q, part, n);
    }
    // A move queued before the next paint starts from where this one left the handles.
    w.UpdateControlVectors();
    w.Invalidate(true);
  };
  auto doubleClick = [&](TKEL_EditorMouseResult& r) {
    if (SelectedPartHit(w, pick)) {
      r.AskDelete = true;
      return;
    }
    const TKEL_Vector3f t = pick.World();
    float s = 0.5f;
    // Ctrl skips the edges and so adds an inner point. Shift raises the reach from 0.1 to 100, so
    // that the nearest edge is taken from farther off.
    TKEL_WarpPoint* at = in.Ctrl ? nullptr : FindWarpInsertPosition(w, t, in.Shift ? 100 : 0.1f, s);
    w.SelectedPoint = at;
    TKEL_WarpPoint* p = nullptr;
    if (at) {
      p = &w.Points().InsertAfter(*at, kWarpLinePointType);
      p->SourceFactor = s;
      p->CVPrev = p->CVNext = at->CVNext;
      p->Position = t;
      p->CVsRelative = true;
      p->CVPrevLengthLinear = p->CVNextLengthLinear = true;
      p->CVPrevLength = p->CVNextLength = 1;
      // Step moves a dragged point only while the selected part is lit, so this flag lets the new
      // point be dragged at once, without hovering over it first.
      p->HoverFlags[0] = 1;
      PlaceTangentHandles(*p);
    } else {
      // Added under the device lock the caller holds (re-entrant).
      p = w.AddInnerPoint(t.x, t.y);
    }
    w.SelectedPoint = w.DraggedPoint = p;
    w.SelectedPart = 0;
    w.Invalidate(true);
    w.Modified = true;
    r.Redraw = true;
  };
  auto pan = [&](float dx, float dy) {
    w.SetPreviewEditorView(true);
    const float z = w.ViewZoom != 0 ? w.ViewZoom : 0.0001f;
    // Pan steps are shares of the screen; dividing by the zoom makes them cover the same distance
    // on screen at any enlargement.
    w.ViewPanX += dx / z;
    w.ViewPanY += dy / z;
    w.Invalidate(false);
  };
  return Step(w, pick, b, in, drag, doubleClick, pan);
}

TKEL_EditorMouseResult MaskEditorMouseStep(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_EditorView* view,
                                           const TKEL_EditorMouseInput& in) {
  const TEventButtons b = Record(mask, in);
  if (b.skip || !view) return {};
  // Must come before the picking, which compares the ray with these markers.
  PlaceMaskInnerHandles(mask);
  TPicker pick(mask, *view, in, b.left, mask.ViewEnabled ? mask.ViewZoom : 1);
  const bool completely = mask.MoveInnerPointCompletely || in.Shift;
  auto drag = [&](TKEL_WarpPoint& q, bool inner, const TKEL_Vector3f& n) {
    const int32_t part = mask.SelectedPart;
    if (inner) {
      DragInnerPart(q, part, n, completely);
    } else if (part == 0) {
      q.Position = n;
      // The end points stay on the left and right border and slide only up and down, so their
      // factors come out as 0 and 1.
      if (&q == &mask.GetFirstPoint()) q.Position = {-0.5f, n.y, 0};
      if (&q == &mask.GetLastPoint()) q.Position = {0.5f, n.y, 0};
      q.SourceFactor = std::clamp(q.Position.x + 0.5f, 0.0f, 1.0f);
    } else {
      DragHandle(q, part, n);
    }
    mask.PrepareTangents();
    mask.Changed(true);
  };
  auto doubleClick = [&](TKEL_EditorMouseResult& r) {
    if (SelectedPartHit(mask, pick)) {
      r.AskDelete = true;
      return;
    }
    const TKEL_Vector3f t = pick.World();
    double s = 0.5, best = 10;
    // A point is added in any case: if the curve has no place for it, it goes behind the first
    // point with the factor 0.5.
    TKEL_WarpPoint* at = mask.FindInsertPosition(t, 100);
    if (at) mask.FindCurveParameter(t, s, best);
    else at = &mask.GetFirstPoint();
    TKEL_WarpPoint& p = mask.Points().InsertAfter(*at, kMaskCurvePointType);
    p.SourceFactor = static_cast<float>(s);
    p.CVPrev = p.CVNext = at->CVNext;
    p.CVsRelative = true;
    p.Position = t;
    p.CVPrevLengthLinear = p.CVNextLengthLinear = true;
    p.CVPrevLength = p.CVNextLength = 1;
    PlaceTangentHandles(p);
    mask.SelectedPoint = mask.DraggedPoint = &p;
    mask.SelectedPart = 0;
    mask.Changed(true);
    mask.Modified = true;
    r.Redraw = true;
  };
  auto pan = [&](float dx, float dy) {
    mask.ViewEnabled = true;
    float z = mask.ViewZoom;
    // Keeps the division below finite near zero and preserves the sign of the zoom.
    if (z >= 0 && z < 0.001f) z = 0.001f;
    if (z < 0 && z > -0.001f) z = -0.001f;
    mask.ViewPanX += dx / z;
    mask.ViewPanY += dy / z;
    mask.Changed(false);
  };
  return Step(mask, pick, b, in, drag, doubleClick, pan);
}

// True asks the caller to repaint; false also covers an event dropped for want of the lock. No
// lock should be held here that the outputs need, since the deletion question may wait for the
// user.
bool WarpEditorMouseAction(TKEL_WarpConfiguration& w, IKEL_OutputRendererPeer* device, const TKEL_EditorView* view,
                           const TKEL_EditorMouseInput& in) {
  return MouseActionUnlockedQuestion(w, device, [&] { return WarpEditorMouseStep(w, view, in); });
}

bool MaskEditorMouseAction(TKEL_SoftedgeMaskConfiguration& mask, IKEL_OutputRendererPeer* device,
                           const TKEL_EditorView* view, const TKEL_EditorMouseInput& in) {
  return MouseActionUnlockedQuestion(mask, device, [&] { return MaskEditorMouseStep(mask, view, in); });
}
