// The layout of a preset's heads from its global settings.
#include <algorithm>
#include <cmath>

#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using THead = TKEL_SingleAdapterPresentationConfiguration;

namespace {
// Clears the flag when Recalculate is left by whatever path, so its early returns cannot leave
// later calls locked out.
struct TRecalculatingGuard {
  bool& flag;
  ~TRecalculatingGuard() { flag = false; }
};
}  // namespace

// Step 5: the per-head layout, when a renderer gives the project's aspect ratio.
void TPreset::LayoutStep(int32_t& C) {
  // Recalculate calls this only with at least one head and with a manager whose renderer has a
  // global media manager, so the pointers are used unchecked here. C goes back to the caller,
  // which needs the column count for the soft edges.
  IKEL_OutputRendererPeer* peer = manager_->Renderer();
  const double R = peer->GetScreenAspectRatio();
  const int32_t n = AdaptersCount(), H = n - 1;
  double& ARh = Aspectratio_Head;
  double& ARs = Aspectratio_Screen;
  double& CF = Aspectratio_CorrectionFactor;
  double& GZ = GridZoomFactor;
  float& AOX = AutoOffset_ViewPlanePositionX;
  float& AOY = AutoOffset_ViewPlanePositionY;
  const bool fitAuto = Fit_Automatic_ViewPlanePosition;
  // a.-c.
  ARh = std::clamp(ARh, 0.01, 100.0);
  // The project's ratio replaces the screen ratio only while a project is open; otherwise the
  // preset keeps its own.
  if (Aspectratio_Preset_From_Project && peer->IsProjectOpen() && ARs != R) ARs = R;
  ARs = std::clamp(ARs, 0.00001, 100000.0);
  // d.-f.
  GZ = 1.0;
  CF = 1.0;
  if (ExpandView_From_Project) ExpandView = peer->GetExpandView();
  // The upper bound n has to be at least 1, or the clamp has no valid range.
  NumLines = std::clamp(NumLines, 1, n);
  const int32_t L = NumLines;
  // g.-h.
  C = 1;
  if (L > 1 && H >= 2) {
    // This is n / L rounded up: 6 heads or 5 heads on 2 lines both give 3 columns. With one line
    // per head it gives 1, and the row or column branch takes over from the grid.
    C = std::max(1, H / L + 1);
    // The screen ratio is held between L heads stacked and C heads side by side. With C = 3, L = 2
    // and a head of 1.6 it stays within 0.8 and 4.8, so the least column offset worked out below
    // is at most 1.
    if (C * ARh < ARs) ARs = C * ARh;
    if (ARh / L > ARs) ARs = ARh / L;
  }
  ARs = std::max(ARs, 0.01);
  ARh = std::max(ARh, 0.01);
  auto place = [&](int32_t i, double x, double y, double z) {
    THead& h = Heads[static_cast<size_t>(i)];
    h.Offset_ViewPlanePositionX = static_cast<float>(x);
    h.Offset_ViewPlanePositionY = static_cast<float>(y);
    h.Offset_ViewZoomX = h.Offset_ViewZoomY = static_cast<float>(z);
  };
  const double mirror = Mode == 2 ? -1.0 : 1.0;
  if ((Mode == 1 || Mode == 2) && C <= 1) {
    // i. One row or one column.
    if (fitAuto) AOX = AOY = 0;
    // r is the screen's width measured in heads: from 1 up the heads form a row, below 1 a column.
    const double r = ARs / ARh;
    double z = 1, s = 0;
    if (r >= 1) {
      ResultingAspectRatio = n * ARh;
      if (n > 1) {
        z = r;
        if (fitAuto) {
          // The offset is in head widths and makes n heads span exactly r. Three heads with r =
          // 2.5 get 1.5 / 2 = 0.75 and stand at -0.75, 0 and 0.75, so neighbours overlap by 0.25.
          AOX = static_cast<float>((r - 1) / H);
          // An offset above 1 would leave gaps. The heads are then set edge to edge and the
          // correction factor takes up the rest: with r = 4 and n = 3, CF is 1.333, z is 4 and r /
          // CF is 3, which puts the heads at -1, 0 and 1.
          if (AOX > 1 && FitAspectRatioCF) {
            CF = ARs / (n * ARh);
            z = n * CF;
            AOX = 1;
          }
          s = -((r / CF - 1) / 2);
        } else {
          // The operator's own offset is kept and the row is only centred around 0.
          s = -(H * static_cast<double>(AOX) / 2);
        }
      } else {
        if (fitAuto) AOX = 0;
        CF = r;
        z = r;
      }
      for (int32_t i = 0; i < n; ++i) place(i, (i * static_cast<double>(AOX) + s) * mirror, 0, z);
    } else {
      ResultingAspectRatio = ARh / n;
      double rp = 1 / r;
      if (n > 1) {
        z = 1;
        if (fitAuto) {
          // The same rule in head heights: three heads with rp = 2 get 0.5 and stand at -0.5, 0
          // and 0.5.
          AOY = static_cast<float>((rp - 1) / H);
          if (AOY > 1 && FitAspectRatioCF) {
            CF = ARs / (ARh / n);
            z = CF;
            // rp becomes n * CF so that rp / CF below is n, which centres heads standing edge to
            // edge.
            rp = n * CF;
            AOY = 1;
          }
          s = -((rp / CF - 1) / 2);
        } else {
          s = -(H * static_cast<double>(AOY) / 2);
        }
      } else {
        if (fitAuto) AOY = 0;
        CF = 1 / rp;
        z = rp;
      }
      for (int32_t i = 0; i < n; ++i) place(i, 0, (i * static_cast<double>(AOY) + s) * mirror, z);
    }
  } else if (Mode == 1 || Mode == 2) {
    // j. A grid.
    if (fitAuto) {
      // In a grid the offset already set is the starting value and is only raised or capped, while
      // a single row or column has it computed anew.
      AOX = std::max(AOX, 0.0f);
      AOY = std::max(AOY, 0.0f);
    }
    ResultingAspectRatio = C * ARh / L;
    const double r = ARs / ARh;
    double sX = 0, sY = 0, z = 1;
    if (r > 0.999999) {
      // The smallest column offset at which C columns still span the screen width. C and L are
      // both above 1 in this branch, so neither divisor is zero.
      const double minX = (r - 1) / (C - 1);
      if (fitAuto) AOX = static_cast<float>(std::min(std::max(static_cast<double>(AOX), minX), 10.0));
      sX = -((C - 1) * static_cast<double>(AOX) / 2);
      // The row offset follows from the width gained above that minimum. With C = 3, L = 2, a head
      // of 1.6 and a screen of 4.0, minX is 0.75; a column offset of 1 makes the grid 4.8 wide,
      // which needs 1.2 head heights, hence a row offset of 0.2.
      if (fitAuto) AOY = static_cast<float>(std::clamp((AOX - minX) * (C - 1) * ARh / (L - 1) / ARs, 0.0, 10.0));
      sY = -((L - 1) * static_cast<double>(AOY) / 2);
      z = ARs > R ? ((L - 1) * static_cast<double>(AOY) + 1) * ((C - 1) * minX + 1) * ARh / ARs
                  : (C - 1) * static_cast<double>(AOX) * ARh / R + 1;
    } else {
      const double rp = 1 / r;
      const double minY = (rp - 1) / (L - 1);
      // For a tall screen the roles change: the row offset is bounded first and the column offset
      // follows from it, so the order of these lines matters.
      if (fitAuto) AOY = static_cast<float>(std::min(std::max(static_cast<double>(AOY), minY), 10.0));
      sY = -((L - 1) * static_cast<double>(AOY) / 2);
      if (fitAuto) AOX = static_cast<float>(std::clamp((AOY - minY) * (L - 1) / ARh / (C - 1) * ARs, 0.0, 10.0));
      sX = -((C - 1) * static_cast<double>(AOX) / 2);
      z = ARs < R ? ((L - 1) * minY + 1) * ((C - 1) * static_cast<double>(AOX) + 1) * ARs / R
                  : (L - 1) * static_cast<double>(AOY) + 1;
    }
    GZ = ARs >= ARh ? ((ARh * AOX * (C - 1) + ARh) / ((L - 1) * static_cast<double>(AOY) + 1)) / ARs
                    : ((L - 1) * static_cast<double>(AOY) + 1) / z;
    // A positive factor below 1 is inverted, so 0.8 becomes 1.25.
    if (GZ < 1 && GZ > 0) GZ = 1 / GZ;
    for (int32_t i = 0; i < n; ++i)
      place(i, ((i % C) * static_cast<double>(AOX) + sX) * mirror, (i / C) * static_cast<double>(AOY) + sY, z);
  } else if (Mode == 0) {
    // k. Manual: the operator's layout stays.
    SetFitAspectRatioCF(false);
    // With automatic masks off, the edge step in Recalculate takes the areas set on each head
    // instead of deriving them from the automatic offsets.
    Fit_Automatic_ViewPlanePosition = false;
    Automatic_SoftedgeMaskCalculation = false;
    int32_t c = 1;
    if (L > 1) {
      c = n / L;
      if (c == 0 || n % L > 0) ++c;
    }
    // Lines that would stay empty are dropped: 5 heads on 4 lines give c = 2, and as 2 * 4 - 5 = 3
    // leaves a whole line free, l falls to 3.
    int32_t l = L;
    while (l > 1 && c * l - n >= c) --l;
    l = std::max(l, 1);
    ResultingAspectRatio = c * ARh / l;
  }
}

// The result is false on each path, so it tells nothing about whether a layout was made. Changed
// is cleared for subset, received and preview presets, set while updating and after a full pass,
// and left alone on the other early returns.
bool TPreset::Recalculate() {
  std::lock_guard g(lock_);
  // 1.
  if (Recalculating) return false;
  // Set only after the check above, so a nested call returns before it has a guard and cannot
  // clear the flag of the outer call.
  Recalculating = true;
  TRecalculatingGuard guard{Recalculating};
  // 2.
  if (SubsetOfHeads || ReceivedFromServer || ServerClientPreview) {
    // These presets keep the head layout they came with; only the ratio is worked out for a subset
    // or a received preset, as heads side by side. A result near zero gives way to the screen
    // ratio.
    Changed = false;
    if (SubsetOfHeads || ReceivedFromServer) {
      ResultingAspectRatio = AdaptersCount() * Aspectratio_Head;
      if (ResultingAspectRatio < 0.001) ResultingAspectRatio = Aspectratio_Screen;
    }
    return false;
  }
  // 3.-4.
  if (IsUpdating()) {
    // During an update the layout and edges keep their last values.
    Changed = true;
    return false;
  }
  if (Heads.empty()) return false;
  const int32_t n = AdaptersCount(), H = n - 1;
  // 5.
  int32_t C = 1;
  // Without a renderer the head offsets stay as they are and C stays 1, but the edges and the
  // automatic steps below are still worked out.
  if (manager_ && manager_->Renderer() && manager_->Renderer()->HasGlobalMediaManager()) LayoutStep(C);
  // 6.
  for (THead& h : Heads)
    for (int32_t e = 0; e < kEdgeCount; ++e) {
      // The configuration pointers belong to the edges active before, so they are dropped here and
      // have to be looked up again once the new edges are known.
      h.SoftedgeActive[e] = false;
      h.SoftedgeMaskConfig[e] = nullptr;
      h.SoftedgeMaskWarpConfig[e] = nullptr;
    }
  // 7.
  if (DrawSoftedgeMasks) {
    // Only a true partial overlap can be blended: 0 means the heads just touch, 1 that they cover
    // each other.
    auto inside = [](float o) { return o > 0 && o < 1; };
    if (Automatic_SoftedgeMaskCalculation) {
      bool anyX = false, anyY = false;
      for (const THead& h : Heads) {
        anyX = anyX || std::fabs(h.Offset_ViewPlanePositionX) > 0;
        anyY = anyY || std::fabs(h.Offset_ViewPlanePositionY) > 0;
      }
      // Heads that all stand at 0 on an axis do not blend along it. Without this test a column
      // with a column offset of 0 would report an overlap of 1; a row with offset 0.75 gives 0.25.
      SoftedgeOverlappingX = anyX ? 1 - AutoOffset_ViewPlanePositionX : 0.0f;
      SoftedgeOverlappingY = anyY ? 1 - AutoOffset_ViewPlanePositionY : 0.0f;
      const bool grid = NumLines > 1 && C > 0;
      for (int32_t i = 0; i < n; ++i) {
        THead& h = Heads[static_cast<size_t>(i)];
        bool first, last, top, bottom;
        if (grid) {
          first = i % C == 0;
          last = i % C == C - 1;
          top = i / C == 0;
          bottom = i / C == NumLines - 1;
        } else {
          first = i == 0;
          last = i == H;
        }
        // In mode 2 head 0 stands at the right end, so its outer side is the right one.
        if (Mode == 2) std::swap(first, last);
        if (!grid) {
          // Taken after the swap, because a mirrored single column starts at its other end too.
          top = first;
          bottom = last;
        }
        h.Resulting_SoftedgeArea_Left = !first && inside(SoftedgeOverlappingX);
        h.Resulting_SoftedgeArea_Right = !last && inside(SoftedgeOverlappingX);
        h.Resulting_SoftedgeArea_Top = !top && inside(SoftedgeOverlappingY);
        h.Resulting_SoftedgeArea_Bottom = !bottom && inside(SoftedgeOverlappingY);
        h.Resulting_SoftedgeArea_Center = h.Resulting_SoftedgeArea_Left || h.Resulting_SoftedgeArea_Right ||
                                          h.Resulting_SoftedgeArea_Top || h.Resulting_SoftedgeArea_Bottom;
        for (int32_t e = 0; e < kEdgeCount; ++e) h.SoftedgeActive[e] = h.AreaOf(e);
      }
    } else {
      for (THead& h : Heads) {
        // The centre area needs no overlap; the four sides count only with a partial overlap on
        // their axis.
        h.SoftedgeActive[0] = h.Resulting_SoftedgeArea_Center;
        h.SoftedgeActive[1] = h.Resulting_SoftedgeArea_Left && inside(SoftedgeOverlappingX);
        h.SoftedgeActive[2] = h.Resulting_SoftedgeArea_Right && inside(SoftedgeOverlappingX);
        h.SoftedgeActive[3] = h.Resulting_SoftedgeArea_Top && inside(SoftedgeOverlappingY);
        h.SoftedgeActive[4] = h.Resulting_SoftedgeArea_Bottom && inside(SoftedgeOverlappingY);
      }
    }
  }
  // 8.
  const THead& h0 = Heads[0];
  // Head 0 is the reference and head i gets i steps on top: zoom 1.0 with a step of 0.1 gives head
  // 3 a zoom of 1.3. This has to follow the layout, which writes the zoom of head 0 and would
  // overwrite the stepped ones.
  for (int32_t i = 1; i < n; ++i) {
    THead& h = Heads[static_cast<size_t>(i)];
    if (Automatic_Zoom) {
      h.Offset_ViewZoomX = static_cast<float>(h0.Offset_ViewZoomX + i * static_cast<double>(AutoOffset_ZoomX));
      h.Offset_ViewZoomY = static_cast<float>(h0.Offset_ViewZoomY + i * static_cast<double>(AutoOffset_ZoomY));
    }
    if (Automatic_CamDirection) {
      h.Offset_CamDirectionX = static_cast<float>(h0.Offset_CamDirectionX + i * static_cast<double>(AutoOffset_CamDirectionX));
      h.Offset_CamDirectionY = static_cast<float>(h0.Offset_CamDirectionY + i * static_cast<double>(AutoOffset_CamDirectionY));
    }
    if (Automatic_CamPosition) {
      h.Offset_CamPositionX = static_cast<float>(h0.Offset_CamPositionX + i * static_cast<double>(AutoOffset_CamPositionX));
      h.Offset_CamPositionY = static_cast<float>(h0.Offset_CamPositionY + i * static_cast<double>(AutoOffset_CamPositionY));
    }
  }
  // 9.
  Changed = true;
  return false;
}
