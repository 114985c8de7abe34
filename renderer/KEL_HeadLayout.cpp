/*
 * Turns the output settings and an optional multi-head preset into pixel geometry, texture sizes
 * and filter choices, without touching the device. ComputeHeadLayout starts with one head over the
 * whole back buffer, lets the preset split it, fits each viewport to the target aspect, adds the
 * texture border and then derives outlines, fill quads, soft edges, zoom and text. The helpers
 * communicate through the THeadLayout they fill, so their order matters: later ones read, and
 * partly overwrite, what earlier ones left there. Areas are what a head may use; viewports are the
 * part it really draws in.
 */
#include "renderer/KEL_HeadLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

TKEL_OverlayVertex Vertex(double x, double y, uint32_t color, float u, float v) {
  TKEL_OverlayVertex p;
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  p.Diffuse = color;
  p.u = u;
  p.v = v;
  return p;
}

// The closed line strip around a viewport; the last pixel row and column are inside.
TKEL_Outline MakeOutline(const TKEL_Viewport& vp) {
  // The far corners sit at x + w - 1 and y + h - 1, so an 800x600 viewport at the origin gives
  // lines at 799 and 599. Points run bottom left, top left, top right, bottom right and back to
  // the start; BuildHeadGeometry relies on this order.
  const double x = vp.X, y = vp.Y, w = vp.Width, h = vp.Height;
  TKEL_Outline o;
  o[0] = Vertex(x, y + h - 1, kWhite, 1, 1);
  o[1] = Vertex(x, y, kWhite, 0, 0);
  o[2] = Vertex(x + w - 1, y, kWhite, 1, 0);
  o[3] = Vertex(x + w - 1, y + h - 1, kWhite, 0, 1);
  o[4] = o[0];
  return o;
}

// The sum is made in signed 64 bits because offsets may be negative while the fields are unsigned.
// Callers must keep the result at zero or above, or the cast back wraps to a huge position.
void Shift(TKEL_Viewport& vp, int64_t dx, int64_t dy) {
  vp.X = static_cast<uint32_t>(static_cast<int64_t>(vp.X) + dx);
  vp.Y = static_cast<uint32_t>(static_cast<int64_t>(vp.Y) + dy);
}

template <size_t N>
void Shift(std::array<TKEL_OverlayVertex, N>& vs, double dx, double dy) {
  for (auto& v : vs) {
    v.x = static_cast<float>(v.x + dx);
    v.y = static_cast<float>(v.y + dy);
  }
}

// Follows the current floating-point rounding mode; in the default mode ties go to the even
// number, so 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

template <typename T>
void Resize(std::vector<T>& v, int32_t n) {
  v.resize(static_cast<size_t>(n));
}

}  // namespace

uint32_t MakeColorARGB(double a, double r, double g, double b) {
  // Clamping keeps an out-of-range component from spilling into its neighbour's bits. For example,
  // 0.5 gives 127.5, which rounds to 128, and 1.2 gives 306, which is cut to 255.
  auto channel = [](double v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven(v * 255.0), 0, 255));
  };
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::string FormatFixed(double value, int32_t decimals) {
  char text[64];
  // A result too long for the buffer is cut off but still terminated.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

namespace {

// Entries that survive a resize keep their contents, and added ones are value-initialised.
// ComputeHeadLayout sizes to one head first, so just head 0 carries old entries into a new layout.
void SizeHeadTables(THeadLayout& out, int32_t n) {
  Resize(out.HeadAreas, n);
  Resize(out.HeadAreasUnfitted, n);
  Resize(out.HeadViewports, n);
  Resize(out.HeadOutlines, n);
  Resize(out.HeadFillQuads, n);
  Resize(out.HeadSoftedgeGeometry, n);
  Resize(out.HeadSoftedgeGuideLines, n);
  Resize(out.HeadSoftedgeStart, n);
  Resize(out.HeadSoftedgeEnd, n);
  Resize(out.HeadAspects, n);
  Resize(out.HeadLabels, n);
}

// The heads' areas over the back buffer, in columns and rows or as a strip.
void PlaceHeads(const THeadLayoutInput& in, THeadLayout& out, const TKEL_MultiAdapterPresentationConfiguration_Preset* preset, int32_t bw, int32_t bh) {
  // A preset without adapters still yields one head, so the divisions by h below are defined.
  const int32_t h = std::clamp(preset->AdaptersCount(), 1, 100);
  const int32_t lines = preset->NumLines;
  const int32_t s = std::max(1, in.SwapChainCount);
  out.HeadTargetCount = h;
  SizeHeadTables(out, h);
  // The strip branches below write one axis only. The other axis keeps the position and full size
  // copied here from head 0.
  for (int32_t i = 1; i < h; ++i) {
    out.HeadAreas[i] = out.HeadAreas[0];
    out.HeadViewports[i] = out.HeadViewports[0];
    out.HeadAreasUnfitted[i] = out.HeadAreasUnfitted[0];
  }
  // 5.1
  int32_t c = 1, r = 1;
  if (lines < 2) {
    c = h;
    r = 1;
  } else if ((!in.Fullscreen && !in.WindowMaximized) || (lines < h && (s < 2 || h < s))) {
    // Columns are heads divided by lines, rounded up: 5 heads in 2 lines give 3 columns. With
    // fewer heads than lines the quotient is 0 and becomes 1.
    c = h / lines;
    if (c < 1 || h % lines > 0) ++c;
    r = lines;
  } else if (out.BackbufferAspect > preset->Aspectratio_Head) {
    c = h;
    r = 1;
  } else if (s < 2) {
    // Reached when the back buffer is no wider in aspect than a head and there is one swap chain:
    // stacking the heads suits the tall shape.
    c = 1;
    r = h;
  } else {
    c = h;
    r = 1;
  }
  while (r > 1 && c * r - h >= c) --r;
  // The loop above has dropped rows that would stay wholly empty: 2 heads in 3 lines start as 1
  // column by 3 rows and end with 2 rows.
  out.HeadColumns = c;
  out.HeadRows = r;
  // 5.2
  int64_t p = 0;
  auto log = [&](int32_t i, const TKEL_Viewport& a) {
    if (in.WriteLogLine)
      in.WriteLogLine("Head[" + std::to_string(i) + "]: X=" + std::to_string(a.X) + ", Y=" + std::to_string(a.Y) +
                      ", W=" + std::to_string(a.Width) + ", H=" + std::to_string(a.Height));
  };
  // A strip divides one axis only, and c < r then decides between stacking and side by side. Three
  // or more heads in a real grid take the last branch below, unless a full-screen back buffer is
  // at least twice as long one way as the other.
  const bool strip =
      r < 2 || h < 3 || c >= h || (in.Fullscreen && (out.BackbufferAspect >= 2 || out.BackbufferAspect <= 0.5));
  for (int32_t i = 0; i < h; ++i) {
    TKEL_Viewport& a = out.HeadAreas[i];
    if (strip && c < r) {
      const int64_t y = p % bh;
      // A head gets s/h of one back buffer, because s swap chains share the h heads. At least one
      // pixel remains even with more heads than rows of pixels.
      const int64_t height = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(bh) * s / h));
      a.Y = static_cast<uint32_t>(y);
      a.Height = static_cast<uint32_t>(height);
      p = y + height;
      if (y + height + height > bh) p = 0;
    } else if (strip) {
      // p is where the next head starts. With 4 heads, 2 swap chains and a width of 1920, each
      // head is 960 wide; heads 0 and 1 start at 0 and 960.
      const int64_t x = p % bw;
      const int64_t width = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(bw) * s / h));
      a.X = static_cast<uint32_t>(x);
      a.Width = static_cast<uint32_t>(width);
      p = x + width;
      // When another head of this width would not fit, placement starts again at the left edge. In
      // the example above, heads 2 and 3 get 0 and 960 again, for the next back buffer.
      if (x + width + width > bw) p = 0;
    } else {
      const int64_t width = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(bw) * s / c));
      const int64_t height = std::max(1, bh / r);
      a.X = static_cast<uint32_t>(p % bw);
      a.Width = static_cast<uint32_t>(width);
      a.Height = static_cast<uint32_t>(height);
      // The row comes from the head index, and p returns to 0 after the last column. With 5 heads
      // in 3 columns and 2 rows on 1920x1080, cells are 640x540 and head 4 lands at X=640, Y=540.
      a.Y = static_cast<uint32_t>((i / c) * height);
      p = (i + 1) % c == 0 ? 0 : p + width;
    }
    log(i, a);
    // Viewport and area start equal; fitting changes just the viewport, so the area stays
    // available for anchoring.
    out.HeadViewports[i] = a;
  }
}

// Each head's viewport to the head's aspect, placed in its area as the preset says.
void FitHeadViewports(THeadLayout& out, const TKEL_MultiAdapterPresentationConfiguration_Preset* preset) {
  for (int32_t i = 0; i < out.HeadTargetCount; ++i) {
    TKEL_Viewport& vp = out.HeadViewports[i];
    const double w = vp.Width, v = vp.Height;
    if (w / v > out.HeadAspectTarget) {
      // Too wide for the target: the height stays and the width shrinks around the centre. A
      // 1920x1080 area with a 4:3 target becomes 1440 wide and moves right by 240.
      const int64_t nw = std::max<int64_t>(1, RoundHalfEven(v * out.HeadAspectTarget));
      if (nw != vp.Width) {
        vp.X += static_cast<uint32_t>((vp.Width - nw) / 2);
        vp.Width = static_cast<uint32_t>(nw);
        out.Letterboxed = true;
      }
    } else {
      // Too tall or already matching: the width stays and the height shrinks. Letterboxed is set
      // only if rounding leaves a difference of at least a pixel.
      const int64_t nh = std::max<int64_t>(1, RoundHalfEven(w / out.HeadAspectTarget));
      if (nh != vp.Height) {
        vp.Y += static_cast<uint32_t>((vp.Height - nh) / 2);
        vp.Height = static_cast<uint32_t>(nh);
        out.Letterboxed = true;
      }
    }
    if (preset) {
      const TKEL_Viewport& a = out.HeadAreas[i];
      // The fitted viewport is centred by now, so a case sets only the axes it anchors: 1 to 3 are
      // top left, top and top right, 4 and 5 left and right, 6 to 8 the bottom row. Other values
      // stay centred. The unsigned subtractions cannot wrap, since a fitted viewport is never
      // larger than its area.
      switch (preset->GetHeadViewportAdjustment(i)) {
        case 1: vp.X = a.X; vp.Y = a.Y; break;
        case 2: vp.Y = a.Y; break;
        case 3: vp.X = a.X + a.Width - vp.Width; vp.Y = a.Y; break;
        case 4: vp.X = a.X; break;
        case 5: vp.X = a.X + a.Width - vp.Width; break;
        case 6: vp.X = a.X; vp.Y = a.Y + a.Height - vp.Height; break;
        case 7: vp.Y = a.Y + a.Height - vp.Height; break;
        case 8: vp.X = a.X + a.Width - vp.Width; vp.Y = a.Y + a.Height - vp.Height; break;
        default: break;
      }
    }
  }
}

// A head texture keeps a pixel's border around the heads.
void AddHeadTextureBorder(const THeadLayoutInput& in, THeadLayout& out) {
  out.HeadTextureBorder = in.UseHeadTextures ? 1 : 0;
  if (out.HeadTextureBorder != 0 && out.HeadTextureRect.Left >= 0 &&
      out.HeadTextureRect.Left == static_cast<int32_t>(out.HeadTextureViewport.X)) {
    // The rectangle grows by a pixel on each side while the viewport keeps its origin and gains
    // two pixels per axis. Heads therefore move by one to leave the border free: an 800x600 area
    // needs 802x602, with its head at 1,1. HeadAreasUnfitted is not moved.
    out.HeadTextureRect.Left -= 1;
    out.HeadTextureRect.Top -= 1;
    out.HeadTextureRect.Right += 1;
    out.HeadTextureRect.Bottom += 1;
    out.HeadTextureViewport.Width += 2;
    out.HeadTextureViewport.Height += 2;
    for (int32_t i = 0; i < out.HeadTargetCount; ++i) {
      Shift(out.HeadViewports[i], 1, 1);
      Shift(out.HeadAreas[i], 1, 1);
    }
  }
}

// Each head's outline, fill quad, label and soft-edge geometry.
void BuildHeadGeometry(const THeadLayoutInput& in, THeadLayout& out, const TKEL_MultiAdapterPresentationConfiguration_Preset* preset) {
  // A null callback counts as no warp.
  auto warp = [&](int32_t head) { return in.IsWarpEnabled && in.IsWarpEnabled(head); };
  // 10.
  for (int32_t h = 0; h < out.HeadTargetCount; ++h) {
    const TKEL_Viewport vp = out.HeadViewports[h];
    const bool warped = warp(h);
    // A warped head takes its fill quad from head 0's outline and ignores the border. This works
    // because head 0 is handled first and its outline is never moved by step 10.6.
    const int32_t s = warped ? 0 : h;
    const double b = warped ? 0 : out.HeadTextureBorder;
    out.HeadOutlines[h] = MakeOutline(vp);
    out.HeadAspects[h] = static_cast<double>(vp.Width) / std::max<uint32_t>(1, vp.Height);
    out.HeadLabels[h] = preset ? "  Head: " + FormatFixed(out.HeadAspects[h], 4) + ":1" : std::string();
    const TKEL_Outline& os = out.HeadOutlines[s];
    TKEL_Quad& f = out.HeadFillQuads[h];
    // Reorders the outline into bottom left, top left, bottom right, top right. The added ones
    // turn the inclusive right and bottom edges into exclusive ones, so an 800 pixel wide head
    // spans 0 to 800.
    f[0] = os[0];
    f[0].y += 1;
    f[1] = os[1];
    f[2] = os[3];
    f[2].x += 1;
    f[2].y += 1;
    f[3] = os[2];
    f[3].x += 1;
    const double l = f[0].x, t = f[1].y, r = f[2].x, bo = f[0].y;
    const TKEL_SingleAdapterPresentationConfiguration* head = in.Preset ? in.Preset->GetHead(h) : nullptr;
    const TKEL_MultiAdapterPresentationConfiguration_Preset* sp = in.Preset;
    if (sp && sp->DrawSoftedgeMasks) {
      auto active = [&](int32_t e) { return sp->GetHeadSoftedgeActive(h, e); };
      auto hv = [&](double TKEL_SingleAdapterPresentationConfiguration::*field) { return head ? head->*field : 0.0; };
      // 10.4.1
      const int64_t cv = std::clamp<int64_t>(
          static_cast<int64_t>(sp->SoftedgeCorrectionOffsetCenterBrightness +
                               hv(&TKEL_SingleAdapterPresentationConfiguration::SoftedgeCorrection_Center)),
          0, 255);
      // The same value goes into alpha and all three colours, so 128 gives 0x80808080. An inactive
      // centre gets 0 in every channel.
      const uint32_t cc = static_cast<uint32_t>(cv);
      const uint32_t centreColor = active(seCenter) ? (cc << 24 | cc << 16 | cc << 8 | cc) : 0;
      // 10.4.2
      auto& geo = out.HeadSoftedgeGeometry[h];
      // The overlap is a fraction of the size less one pixel, taken off both sides. With l=0,
      // r=101 and an overlap of 0.2, the centre runs from x=20 to x=81. Vertically, y0 is the
      // lower edge and y1 the upper.
      const double ox = sp->SoftedgeOverlappingX, oy = sp->SoftedgeOverlappingY;
      const double x0 = l + (r - l - 1) * ox, x1 = r - (r - l - 1) * ox;
      const double y0 = bo - (bo - t - 1) * oy, y1 = t + (bo - t - 1) * oy;
      TKEL_Quad& c = geo[seCenter];
      c[0] = f[0];
      c[1] = f[1];
      c[2] = f[2];
      c[3] = f[3];
      c[0].x = static_cast<float>(x0); c[0].y = static_cast<float>(y0);
      c[1].x = static_cast<float>(x0); c[1].y = static_cast<float>(y1);
      c[2].x = static_cast<float>(x1); c[2].y = static_cast<float>(y0);
      c[3].x = static_cast<float>(x1); c[3].y = static_cast<float>(y1);
      for (auto& v : c) v.Diffuse = centreColor;
      // Takes the texture border back out, after the edges were computed from bordered
      // coordinates. The strips below build on these shifted edges together with lb, tb, rb and
      // bb.
      Shift(c, -b, -b);
      // 10.4.3
      const double corrections[5] = {0, hv(&TKEL_SingleAdapterPresentationConfiguration::SoftedgeCorrection_Left),
                                     hv(&TKEL_SingleAdapterPresentationConfiguration::SoftedgeCorrection_Right),
                                     hv(&TKEL_SingleAdapterPresentationConfiguration::SoftedgeCorrection_Top),
                                     hv(&TKEL_SingleAdapterPresentationConfiguration::SoftedgeCorrection_Bottom)};
      for (int32_t e = seLeft; e <= seBottom; ++e) {
        // Left and right share one base offset, top and bottom the other; the head's own
        // correction is added, or 0 without a head configuration.
        const double w =
            (e <= seRight ? sp->SoftedgeCorrectionOffset : sp->SoftedgeCorrectionOffsetY) + corrections[e];
        if (w > 0) {
          // The sum widens the mask range at one end only: 0.25 gives 0 to 1.25, while -0.25 gives
          // -0.25 to 1. Start belongs to the strip's inner edge and End to the outer edge of the
          // head.
          out.HeadSoftedgeStart[h][e] = 0;
          out.HeadSoftedgeEnd[h][e] = 1 + w;
        } else {
          out.HeadSoftedgeStart[h][e] = w;
          out.HeadSoftedgeEnd[h][e] = 1.0;
        }
      }
      // 10.4.4
      auto& lines = out.HeadSoftedgeGuideLines[h];
      // The centre has no guide line.
      lines[0] = {};
      const double bs = f[0].y;
      const double rightEnd = os[2].x + 1;  // Xs + Ws
      // Each row holds x, y, u, v for one corner, in the fill quad's corner order. The copy from f
      // supplies the remaining vertex fields. In the calls below, v runs across the strip from
      // Start to End and u along it.
      auto strip = [&](int32_t e, std::array<std::array<double, 4>, 4> rows) {
        TKEL_Quad& q = geo[e];
        for (int32_t k = 0; k < 4; ++k) {
          q[k] = f[k];
          q[k].x = static_cast<float>(rows[k][0]);
          q[k].y = static_cast<float>(rows[k][1]);
          q[k].u = static_cast<float>(rows[k][2]);
          q[k].v = static_cast<float>(rows[k][3]);
          q[k].Diffuse = kOpaqueBlack;
        }
      };
      const double st[5] = {0, out.HeadSoftedgeStart[h][1], out.HeadSoftedgeStart[h][2], out.HeadSoftedgeStart[h][3],
                            out.HeadSoftedgeStart[h][4]};
      const double en[5] = {0, out.HeadSoftedgeEnd[h][1], out.HeadSoftedgeEnd[h][2], out.HeadSoftedgeEnd[h][3],
                            out.HeadSoftedgeEnd[h][4]};
      const double lb = l - b, tb = t - b, rb = r - b, bb = bo - b;
      auto line = [&](int32_t e, TKEL_OverlayVertex a, TKEL_OverlayVertex z) {
        a.Diffuse = z.Diffuse = kWhite;
        lines[e] = {a, z};
      };
      if (head && active(seLeft)) {
        // The manual offset is a fraction of the full head width and moves the inner edge further
        // in from the overlap. With the centre starting at 20, a width of 101 and an offset of
        // 0.1, the edge is at 30.1.
        const double xi = c[0].x + (r - l) * head->SoftedgeManualOffset_Left;
        strip(seLeft, {{{lb, bb, 1, en[1]}, {lb, tb, 0, en[1]}, {xi, bb, 1, st[1]}, {xi, tb, 0, st[1]}}});
        TKEL_OverlayVertex a = geo[seLeft][2], z = geo[seLeft][3];
        // The inner edge is exclusive here, so the guide line steps back one pixel to stay on the
        // strip. The top strip does the same in y; the right and bottom strips begin at their
        // inner edge and need no step.
        a.x -= 1;
        a.y = static_cast<float>(bs - 2);
        z.x -= 1;
        line(seLeft, a, z);
      }
      if (head && active(seRight)) {
        const double xi = c[2].x - (r - l) * head->SoftedgeManualOffset_Right;
        strip(seRight, {{{xi, bb, 0, st[2]}, {xi, tb, 1, st[2]}, {rb, bb, 0, en[2]}, {rb, tb, 1, en[2]}}});
        TKEL_OverlayVertex a = geo[seRight][0], z = geo[seRight][1];
        a.y = static_cast<float>(bs - 2);
        line(seRight, a, z);
      }
      if (head && active(seTop)) {
        // y grows downwards, so a positive offset lowers the top strip's inner edge; for the
        // bottom strip below it is subtracted and raises the edge.
        const double yi = c[1].y + (bo - t) * head->SoftedgeManualOffset_Top;
        strip(seTop, {{{lb, yi, 0, st[3]}, {lb, tb, 0, en[3]}, {rb, yi, 1, st[3]}, {rb, tb, 1, en[3]}}});
        TKEL_OverlayVertex a = geo[seTop][0], z = geo[seTop][2];
        a.y -= 1;
        z.y -= 1;
        z.x = static_cast<float>(rightEnd - 2);
        line(seTop, a, z);
      }
      if (head && active(seBottom)) {
        const double yi = c[0].y - (bo - t) * head->SoftedgeManualOffset_Bottom;
        strip(seBottom, {{{lb, bb, 0, en[4]}, {lb, yi, 0, st[4]}, {rb, bb, 1, en[4]}, {rb, yi, 1, st[4]}}});
        TKEL_OverlayVertex a = geo[seBottom][1], z = geo[seBottom][3];
        z.x = static_cast<float>(rightEnd - 2);
        line(seBottom, a, z);
      }
      // 10.4.5: the renderer marks its warped heads' views stale after the layout.
      // 10.4.6
      const double X = vp.X, Y = vp.Y, W = vp.Width, H = vp.Height;
      // Where an edge is inactive there is no strip, and the centre reaches out to the viewport's
      // side instead. If large overlaps make the edges meet or cross, the test below folds the
      // quad into a single point, so it covers nothing; an overlap of 0.6 on a width of 101 gives
      // 60 and 41. The strips have already read the edges by then.
      if (!active(seLeft)) c[0].x = c[1].x = static_cast<float>(X);
      if (!active(seRight)) c[2].x = c[3].x = static_cast<float>(X + W);
      if (!active(seTop)) c[1].y = c[3].y = static_cast<float>(Y);
      if (!active(seBottom)) c[0].y = c[2].y = static_cast<float>(Y + H);
      // 10.4.7
      if (c[0].x >= c[2].x || !(c[0].y > c[1].y)) c[1] = c[2] = c[3] = c[0];
    }
    // 10.5
    f[0].x -= 1;
    // Widens the fill quad by one pixel to the left and top. The soft edges use l and t, which
    // were read before this.
    f[1].x -= 1;
    f[1].y -= 1;
    f[3].y -= 1;
    // 10.6
    if (in.UseHeadTextures && out.HeadTargetCount > 1 && h > 0) {
      // With head textures, heads after the first are moved onto head 0's origin, as each is drawn
      // into a texture of its own layout. Both offsets are taken before HeadAreas changes; a head
      // at X=961 beside head 0 at X=1 moves by -960. The back buffer position remains in
      // HeadAreasUnfitted.
      const int64_t dx = static_cast<int64_t>(out.HeadAreas[h].X) - out.HeadAreas[0].X;
      const int64_t dy = static_cast<int64_t>(out.HeadAreas[h].Y) - out.HeadAreas[0].Y;
      Shift(out.HeadViewports[h], -dx, -dy);
      Shift(out.HeadAreas[h], -dx, -dy);
      Shift(out.HeadOutlines[h], static_cast<double>(-dx), static_cast<double>(-dy));
      // A warped head's quad already lies at head 0's place, so moving it would shift it twice.
      if (!warped) Shift(f, static_cast<double>(-dx), static_cast<double>(-dy));
    }
  }
}

// Replaces BackbufferAspect with the aspect of head 0's final viewport. It must therefore run
// after PlaceHeads and the DeviceAspect copy, which need the aspect of the whole back buffer.
void SetViewZoom(const THeadLayoutInput& in, THeadLayout& out, const TKEL_MultiAdapterPresentationConfiguration_Preset* preset) {
  // 11.
  out.BackbufferAspect =
      static_cast<double>(out.HeadViewports[0].Width) / std::max<uint32_t>(1, out.HeadViewports[0].Height);
  const double pa = in.ProjectAspect > 0 ? in.ProjectAspect : 1.0;
  if (!preset) {
    const double sa = out.ScreenAspect;
    // The two modes react to opposite mismatches. A 4:3 screen with a 16:9 project gives 0.75 when
    // expanding and 1 otherwise; a 16:9 screen with a 4:3 project gives 1.333 only when not
    // expanding.
    out.ViewZoom = (in.ExpandView ? sa < pa : sa > pa) ? sa / pa : 1.0;
  } else {
    const bool expand = preset->ExpandView;
    const double s = preset->Aspectratio_Screen, a = preset->Aspectratio_Head, z = preset->GridZoomFactor;
    const bool fit = expand ? s < pa : s > pa;
    if (preset->NumLines > 1) {
      out.ViewZoom = z * (fit ? s / pa : 1.0);
    } else {
      // In a single row the zoom is first scaled by the head's share of the whole screen's aspect.
      // With a=4/3, s=8/3 and pa=4/3, not expanding, this is 0.5 x 2 = 1.
      out.ViewZoom = a / s * (fit ? s / pa : 1.0);
      if (z != 1.0) {
        const double sc = out.ScreenAspect;
        // True when the preset's screen aspect lies beyond the actual one and the head aspect
        // falls back on the other side of it. The grid zoom then applies only without expansion;
        // when false, only with it. Equal s and sc count as false.
        const bool cross = (s > sc && a < s) || (s < sc && a > s);
        if (expand ? !cross : cross) out.ViewZoom *= z;
      }
    }
  }
}

void SetAspectText(THeadLayout& out, const TKEL_MultiAdapterPresentationConfiguration_Preset* preset) {
  // 12.
  const double sa = preset ? preset->Aspectratio_Screen : out.ScreenAspect;
  // Aspects closer than 0.001 are shown as one number; otherwise both appear, such as "Screen:
  // 1.7778:1  Dev: 1.3333:1".
  if (std::fabs(sa - out.DeviceAspect) < 0.001)
    out.AspectText = FormatFixed(sa, 4) + ":1";
  else
    out.AspectText = "Screen: " + FormatFixed(sa, 4) + ":1" + "  Dev: " + FormatFixed(out.DeviceAspect, 4) + ":1";
}

}  // namespace

void ComputeHeadLayout(const THeadLayoutInput& in, THeadLayout& out) {
  const TKEL_MultiAdapterPresentationConfiguration_Preset* preset = in.MultiheadActive ? in.Preset : nullptr;
  // 3. A window dragged flat keeps one pixel: no division by zero further down.
  const int32_t bw = std::max(1, in.BackbufferWidth);
  const int32_t bh = std::max(1, in.BackbufferHeight);
  // Must be cleared for each layout, because FitHeadViewports only ever sets it.
  out.Letterboxed = false;
  out.BackbufferAspect = static_cast<double>(bw) / bh;
  out.BackbufferViewport = {0, 0, static_cast<uint32_t>(bw), static_cast<uint32_t>(bh), 0.0f, 1.0f};
  out.ScreenAspect = (in.AutoCalcAspectRatio || !in.ProjectOpen) ? out.BackbufferAspect : in.ScreenAspect;
  // 4.
  out.HeadTargetCount = out.HeadColumns = out.HeadRows = 1;
  SizeHeadTables(out, 1);
  // This is the complete single-head layout, and also the template PlaceHeads copies to its other
  // heads.
  out.HeadViewports[0] = out.HeadAreasUnfitted[0] = out.HeadAreas[0] = out.BackbufferViewport;
  out.OutputOutline = MakeOutline(out.BackbufferViewport);
  // 5.
  if (preset) PlaceHeads(in, out, preset, bw, bh);
  // 6.
  out.HeadAreasUnfitted = out.HeadAreas;
  out.BackbufferSourceRect = out.BackbufferDestRect = {0, 0, bw, bh};
  out.HeadTextureViewport = out.HeadAreasUnfitted[0];
  // Width and height can serve as right and bottom because head 0's area starts at 0,0.
  out.HeadTextureRect = {static_cast<int32_t>(out.HeadTextureViewport.X), static_cast<int32_t>(out.HeadTextureViewport.Y),
                         static_cast<int32_t>(out.HeadTextureViewport.Width),
                         static_cast<int32_t>(out.HeadTextureViewport.Height)};
  // 7.
  if (preset) {
    out.HeadAspectTarget = preset->Aspectratio_Head * preset->Aspectratio_CorrectionFactor;
    out.DeviceAspect = out.BackbufferAspect;
  } else {
    // Without a preset the device aspect comes from the output window, whose shape may differ from
    // the back buffer's.
    out.DeviceAspect = static_cast<double>(std::max(1, in.ClientWidth)) / std::max(1, in.ClientHeight);
    out.HeadAspectTarget = out.ScreenAspect;
  }
  // The negated test also catches NaN. FitHeadViewports divides by this value, so it has to be
  // positive.
  if (!(out.HeadAspectTarget > 0)) out.HeadAspectTarget = 1.0;
  // 8.
  if (!in.StretchOutputToScreen) FitHeadViewports(out, preset);
  // 9.
  AddHeadTextureBorder(in, out);
  BuildHeadGeometry(in, out, preset);
  SetViewZoom(in, out, preset);
  SetAspectText(out, preset);
}

// The order of limits matters: border, power of two, device maximum, then square. With a border of
// 1 and the power-of-two rule, 800x600 becomes 802x602 and then 1024x1024. A size above the
// maximum is cut, so the texture can end up smaller than the viewport.
void ComputeHeadTextureSize(uint32_t viewportWidth, uint32_t viewportHeight, int32_t border,
                            const THeadTextureCaps& caps, int32_t& width, int32_t& height) {
  int64_t w = std::max<int64_t>(1, static_cast<int64_t>(viewportWidth) + 2 * border);
  int64_t h = std::max<int64_t>(1, static_cast<int64_t>(viewportHeight) + 2 * border);
  if (caps.Pow2 && !caps.NonPow2Conditional) {
    auto pow2 = [](int64_t v) {
      // Sides start at 16, so smaller requests are raised to that.
      int64_t p = 16;
      while (p < v) p *= 2;
      return p;
    };
    w = pow2(w);
    h = pow2(h);
  }
  w = std::min<int64_t>(w, caps.MaxTextureWidth);
  h = std::min<int64_t>(h, caps.MaxTextureHeight);
  if (caps.SquareOnly) w = h = std::max(w, h);
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
}

// Equal sizes need no filter. Linear is chosen when the texture is smaller or larger without the
// two axes disagreeing: 802x602 onto 800x600 is Linear, while 1024x512 onto 800x600 gives None.
TStretchFilter ChooseStretchFilter(int32_t tw, int32_t th, int32_t bw, int32_t bh) {
  // GL filters linearly in both directions on every device.
  const bool smaller = tw <= bw && th <= bh && (tw < bw || th < bh);
  const bool larger = tw >= bw && th >= bh && (tw > bw || th > bh);
  return smaller || larger ? TStretchFilter::Linear : TStretchFilter::None;
}
