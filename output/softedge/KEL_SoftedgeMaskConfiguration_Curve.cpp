// The blend curve of a mask, its point order and tangents, the editor's insert search and
// the ramp the renderer lays over a blended edge.
#include <algorithm>
#include <cmath>
#include <vector>

#include "output/OutputRendererPeer.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"

// Walks to the segment that contains s and evaluates it as a Hermite curve between its two points.
// With points at factors 0.2 and 0.6, s = 0.5 lies in the segment between them at t = 0.3 / 0.4 =
// 0.75.
TKEL_Vector3f TKEL_SoftedgeMaskConfiguration::GetPointAt(const TKEL_SoftedgeMaskPoint& startPoint, double s) const {
  const TKEL_SoftedgeMaskPoint* r = &startPoint;
  const TKEL_SoftedgeMaskPoint* first = &ring_.Anchor(kMaskFirstPointType);
  // The ring closes at the first end point, whose factor 0 ends any walk.
  for (size_t guard = 0; r->Next && r->Next != first && guard <= ring_.LinePointCount() + 2; ++guard) {
    // A point exactly at s ends the walk and is reached as the segment's end with t = 1. The
    // negated test also stops at a factor that is not a number.
    if (!(r->Next->SourceFactor > 0 && r->Next->SourceFactor < s)) break;
    r = r->Next;
  }
  const TKEL_SoftedgeMaskPoint* n = r->Next ? r->Next : r;
  const double d = s - r->SourceFactor;
  // When the next point's factor is not larger, the stretch up to 1 serves as the segment length.
  // If that is zero as well, the division is not finite and t = 1 gives the end of the segment.
  double t = n->SourceFactor > r->SourceFactor ? d / (n->SourceFactor - r->SourceFactor) : d / (1.0 - r->SourceFactor);
  if (!std::isfinite(t)) t = 1;
  TKEL_Vector3f p0 = r->Position, p1 = n->Position;
  if (Meshtype == 0 && &startPoint == first) {
    const TKEL_Vector3f f = first->Position, l = ring_.Anchor(kMaskLastPointType).Position;
    // For type 0 a curve point's distance from the straight line between the ends is doubled: at
    // factor 0.5 on the default ends the line has y = 0, so a point at y = 0.1 counts as 0.2. End
    // points stay where they are.
    if (r->Type == kMaskCurvePointType) p0 = p0 * 2 - (f + (l - f) * r->SourceFactor);
    if (n->Type == kMaskCurvePointType) p1 = p1 * 2 - (f + (l - f) * n->SourceFactor);
  }
  return Hermite(p0, r->CVNext, p1, n->CVPrev, static_cast<float>(t));
}

void TKEL_SoftedgeMaskConfiguration::SortPoints() {
  TKEL_SoftedgeMaskPoint* p = ring_.Anchor(kMaskFirstPointType).Next;
  for (size_t guard = 0; p && p->Type == kMaskCurvePointType && guard <= ring_.LinePointCount(); ++guard) {
    // Written as a negation so that a factor that is not a number becomes 0 as well.
    if (!(p->SourceFactor >= 0)) p->SourceFactor = 0;
    if (p->SourceFactor > 1) p->SourceFactor = 1;
    // The search stops at the last end point at the latest, as that is no curve point, so a curve
    // point cannot move past it.
    TKEL_SoftedgeMaskPoint* x = p->Next;
    while (x->Type == kMaskCurvePointType && x->SourceFactor < p->SourceFactor) x = x->Next;
    TKEL_PointRing::MoveBefore(*p, *x);
    p = p->Next;
  }
}

void TKEL_SoftedgeMaskConfiguration::PrepareTangents() {
  // Sorting comes first because the linear tangent lengths below are the factor distances to the
  // neighbours.
  SortPoints();
  const bool selected = SelectedPoint != nullptr;
  TKEL_SoftedgeMaskPoint* const first = &ring_.Anchor(kMaskFirstPointType);
  const TKEL_SoftedgeMaskPoint* const last = &ring_.Anchor(kMaskLastPointType);
  auto span = [](float d) {
    // A distance of almost nothing counts as 1 so that the tangent does not collapse. A negative
    // one wraps round the ring: 0.2 - 0.9 = -0.7 becomes 0.3.
    if (d >= 0 && d < 0.0001f) d = 1;
    if (d < 0) d += 1;
    return d;
  };
  TKEL_SoftedgeMaskPoint* p = first;
  for (size_t guard = 0; guard <= ring_.LinePointCount() + 2; ++guard) {
    if (selected && p->CVsRelative) {
      // The part being dragged leads: with part 1 the next tangent takes the direction of the
      // previous one, with parts 0 and 2 the reverse. The lower limit on the length keeps the
      // direction from being lost in a zero vector.
      if (SelectedPart == 1) {
        if (Length(p->CVPrev) > 0) p->CVNext = Normalize(p->CVPrev) * std::max(p->CVNextLength, 0.0001f);
      } else if (SelectedPart == 0 || SelectedPart == 2) {
        if (Length(p->CVNext) > 0) p->CVPrev = Normalize(p->CVNext) * std::max(p->CVPrevLength, 0.0001f);
      }
    }
    if (p->CVPrevLengthLinear && p != first) {
      // A zero tangent has no direction to scale, so it borrows that of the other side. The first
      // point is left out here and the last point below, as no segment of the curve lies beyond
      // them.
      if (Length(p->CVPrev) == 0 && Length(p->CVNext) > 0) p->CVPrev = Normalize(p->CVNext);
      if (Length(p->CVPrev) > 0 && p->Prev) {
        p->CVPrev = Normalize(p->CVPrev) * span(p->SourceFactor - p->Prev->SourceFactor);
        p->CVPrevLength = Length(p->CVPrev);
      }
    }
    if (p->CVNextLengthLinear && p != last) {
      if (Length(p->CVNext) == 0 && Length(p->CVPrev) > 0) p->CVNext = Normalize(p->CVPrev);
      if (Length(p->CVNext) > 0 && p->Next) {
        p->CVNext = Normalize(p->CVNext) * span(p->Next->SourceFactor - p->SourceFactor);
        p->CVNextLength = Length(p->CVNext);
      }
    }
    ApplyFixedTangentLengths(*p);
    if (selected && p->CVsSameLength) {
      if (SelectedPart == 1) {
        // A linear length has priority: the opposite tangent is matched only when its own length
        // is not tied to the distance.
        if (Length(p->CVPrev) > 0 && !p->CVNextLengthLinear) {
          p->CVNext = Normalize(p->CVNext) * p->CVPrevLength;
          p->CVNextLength = p->CVPrevLength;
        }
      } else if (SelectedPart == 0 || SelectedPart == 2) {
        if (Length(p->CVNext) > 0 && !p->CVPrevLengthLinear) {
          p->CVPrev = Normalize(p->CVPrev) * p->CVNextLength;
          p->CVPrevLength = p->CVNextLength;
        }
      }
    }
    // Comes last, since the handles depend on the final tangents.
    PlaceTangentHandles(*p);
    p = p->Next;
    if (!p || p == first) break;
  }
}

bool TKEL_SoftedgeMaskConfiguration::FindCurveParameter(const TKEL_Vector3f& target, double& parameter,
                                                        double& best) const {
  bool found = false;
  // Samples the curve in steps of 0.01, so the parameter is no finer than that. Of equally near
  // samples the first is kept, and both outputs stay untouched when none beats the best passed in.
  for (double s = 0; s <= 1; s += 1.0 / 100) {
    const double d = Length(target - EvaluateCurve(s));
    if (d < best) {
      best = d;
      parameter = s;
      found = true;
    }
  }
  return found;
}

TKEL_SoftedgeMaskPoint* TKEL_SoftedgeMaskConfiguration::FindInsertPosition(const TKEL_Vector3f& target,
                                                                           double maxDistance) {
  // The search starts from 10, so a target 10 or more away from the samples finds nothing, even
  // with a larger maxDistance.
  double parameter = 0.5, best = 10;
  const bool found = FindCurveParameter(target, parameter, best);
  if (best > maxDistance || !found) return nullptr;
  TKEL_SoftedgeMaskPoint* p = &ring_.Anchor(kMaskFirstPointType);
  for (size_t guard = 0; guard <= ring_.LinePointCount(); ++guard) {
    // Stops at the last curve point below the parameter: with points at 0.2 and 0.6, a parameter
    // of 0.4 returns the one at 0.2. Without such a point the first end point is returned.
    if (!(p->Next->Type == kMaskCurvePointType && p->Next->SourceFactor < parameter)) break;
    p = p->Next;
  }
  return p;
}

void TKEL_SoftedgeMaskConfiguration::BuildRamp(uint8_t (&rows)[kMaskRampRows]) const {
  for (int32_t row = 0; row < kMaskRampRows; ++row) {
    // Dividing by the last row number makes row 0 hit s = 0 and the last row s = 1. A y of -0.5
    // gives 0 and 0.5 gives 255; values beyond are cut off below.
    const double v = (EvaluateCurve(static_cast<double>(row) / (kMaskRampRows - 1)).y + 0.5) * 255;
    // Not a number counts as transparent.
    rows[row] = !(v > 0) ? 0 : v > 255 ? 255 : static_cast<uint8_t>(std::nearbyint(v));
  }
}

uint32_t TKEL_SoftedgeMaskConfiguration::GetMaskTexture() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // An existing texture is returned even when the renderer is not ready. After a creation that
  // yields 0 the next call tries again.
  if (MaskTexture || !renderer_ || !device.Held() || !renderer_->IsReady()) return MaskTexture;
  uint8_t rows[kMaskRampRows];
  BuildRamp(rows);
  std::vector<uint8_t> rgba(static_cast<size_t>(kMaskRampRows) * kMaskRampWidth * 4);
  // A row is 2 pixels of 4 bytes, so bytes 8 to 15 belong to row 1, and all four channels carry
  // the same opacity.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = rows[i / (kMaskRampWidth * 4)];
  MaskTexture = renderer_->CreateMaskTexture(rgba.data(), kMaskRampWidth, kMaskRampRows);
  return MaskTexture;
}
