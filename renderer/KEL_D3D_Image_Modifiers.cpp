/*
 * Moves vertex positions and texture coordinates of a grid by values sampled from a picture.
 * SetupModifier turns a target number into at most three vertex floats with their base values, and
 * RunModifierJob spreads the triangles or quads over the threads, where TJob samples, combines and
 * writes. The component set handed from one SetupModifier call to the next decides whether a
 * modifier starts from the base values or adds to what the vertices hold, so setups must be run in
 * the order they were made. RestoreComponent puts base values back.
 */
#include "renderer/KEL_D3D_Image_Modifiers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "renderer/KEL_D3D_Renderer.h"

namespace {

// (component, vertex float, base index) per target; -1 ends a list. Targets 11 and 13 to
// 15 write their components like the other texture targets.
struct TTargetComponents {
  // Count alone bounds the lists: entries past it are zero, which is also the valid component x,
  // so they must not be read.
  int32_t Count;
  std::array<std::array<int32_t, 2>, 3> FloatAndBase;
  std::array<int32_t, 3> Component;
};
// Target 9, for example, writes components 3 and 4: vertex floats 6 and 7, with base values from 9
// and 10. Targets 10 to 15 share the bases 15 and 16, so stages 1 and 2 start from the same
// coordinates.
constexpr TTargetComponents kTargets[16] = {
    {1, {{{0, 0}}}, {0}},
    {1, {{{1, 1}}}, {1}},
    {1, {{{2, 2}}}, {2}},
    {2, {{{0, 0}, {1, 1}}}, {0, 1}},
    {2, {{{0, 0}, {2, 2}}}, {0, 2}},
    {2, {{{1, 1}, {2, 2}}}, {1, 2}},
    {3, {{{0, 0}, {1, 1}, {2, 2}}}, {0, 1, 2}},
    {1, {{{6, 9}}}, {3}},
    {1, {{{7, 10}}}, {4}},
    {2, {{{6, 9}, {7, 10}}}, {3, 4}},
    {1, {{{8, 15}}}, {5}},
    {1, {{{9, 16}}}, {6}},
    {2, {{{8, 15}, {9, 16}}}, {5, 6}},
    {1, {{{10, 15}}}, {7}},
    {1, {{{11, 16}}}, {8}},
    {2, {{{10, 15}, {11, 16}}}, {7, 8}},
};

constexpr int32_t kComponentFloat[kModifierComponents] = {0, 1, 2, 6, 7, 8, 9, 10, 11};
// -1 marks components that RestoreComponent leaves alone, although kTargets does give them a base
// to start from.
constexpr int32_t kComponentBase[kModifierComponents] = {0, 1, 2, 9, 10, -1, -1, -1, -1};

// Counts floats from x, so the vertex must keep its floats adjacent and in the order the tables
// above use.
float& VertexFloat(TKEL_D3D_Vertex& v, int32_t index) { return (&v.x)[index]; }

// The pair a source samples at: the vertex's own, the triangle's or the quad's centre.
float Sample(const TKEL_ModifierSetup& s, const TKEL_D3D_TriangleInfo& t, int32_t element, int vertex) {
  if (element == 3) return SampleModifierImage(s.Sampling, t.TriangleCenter[0], t.TriangleCenter[1]);
  if (element == 4) return SampleModifierImage(s.Sampling, t.QuadCenter[0], t.QuadCenter[1]);
  return SampleModifierImage(s.Sampling, t.ObjectCoordsBase[2 * vertex], t.ObjectCoordsBase[2 * vertex + 1]);
}

// Each thread builds its own TJob over the same setup and grid. No lock is needed because a work
// item's triangles are written by one thread only.
struct TJob {
  const TKEL_ModifierSetup& Setup;
  TKEL_D3D_ImageGrid& Grid;
  int32_t Element;

  // The first write of a frame reads the triangle record, so last frame's result does not pile up;
  // a later one reads the vertex and adds to the earlier modifier. For y of vertex 2 the record
  // index is 1 + 2 * 3 = 7.
  float Current(const TKEL_ModifierComponent& c, int32_t triangle, int vertex) {
    const TKEL_D3D_TriangleInfo& t = Grid.Triangles[static_cast<size_t>(triangle)];
    return c.FirstWrite ? t.Values[static_cast<size_t>(c.BaseIndex + vertex * c.Stride)]
                        : VertexFloat(Grid.Vertices[static_cast<size_t>(3 * triangle + vertex)], c.VertexFloat);
  }
  void Write(const TKEL_ModifierComponent& c, int32_t triangle, int vertex, float value) {
    VertexFloat(Grid.Vertices[static_cast<size_t>(3 * triangle + vertex)], c.VertexFloat) = value;
  }
  const TKEL_D3D_TriangleInfo& Tri(int32_t t) const { return Grid.Triangles[static_cast<size_t>(t)]; }

  // Vertex positions: the quad's second triangle shares two corners with the first.
  void Moves(int32_t first, int32_t count) {
    float v[2][3];
    for (int32_t n = 0; n < count; ++n) {
      const TKEL_D3D_TriangleInfo& t = Tri(first + n);
      if (Setup.Source == 0) {
        v[n][0] = Sample(Setup, t, 0, 0);
        // Corners 1 and 2 of the second triangle are corners 2 and 1 of the first. Reusing the
        // samples keeps the shared edge closed and takes four samples for a quad instead of six.
        v[n][1] = n == 1 ? v[0][2] : Sample(Setup, t, 0, 1);
        v[n][2] = n == 1 ? v[0][1] : Sample(Setup, t, 0, 2);
      } else {
        // One value for all three corners shifts the triangle without turning or deforming it;
        // PrepareDraw relies on this when it skips the normals for sources 1 and 2.
        v[n][0] = v[n][1] = v[n][2] = Sample(Setup, t, Setup.Source == 1 ? 3 : 4, 0);
      }
    }
    for (int32_t n = 0; n < count; ++n)
      for (int32_t c = 0; c < Setup.ComponentCount; ++c)
        for (int k = 0; k < 3; ++k) {
          const TKEL_ModifierComponent& comp = Setup.Components[static_cast<size_t>(c)];
          Write(comp, first + n, k, Current(comp, first + n, k) + v[n][k]);
        }
  }

  void Explosions(int32_t triangle) {
    const TKEL_D3D_TriangleInfo& t = Tri(triangle);
    for (int32_t c = 0; c < Setup.ComponentCount; ++c) {
      const TKEL_ModifierComponent& comp = Setup.Components[static_cast<size_t>(c)];
      if (Setup.Source == 21) {
        // Scales each corner by its own sample plus 1: a sample of 0.5 takes 2 to 3, and 0 changes
        // nothing.
        for (int k = 0; k < 3; ++k) Write(comp, triangle, k, (Sample(Setup, t, Element, k) + 1) * Current(comp, triangle, k));
      } else {
        const float value = Sample(Setup, t, 3, 0);
        float cur[3];
        for (int k = 0; k < 3; ++k) cur[k] = Current(comp, triangle, k);
        // The shift is the triangle's mean times the sample, so the triangle keeps its shape:
        // corners 2, 4, 6 with a sample of 0.5 have the mean 4 and become 4, 6, 8.
        const float m = (cur[0] + cur[1] + cur[2]) / 3;
        for (int k = 0; k < 3; ++k) Write(comp, triangle, k, cur[k] + m * value);
      }
    }
  }

  void QuadExplosion(int32_t first, int32_t count) {
    const float value = Sample(Setup, Tri(first), 4, 0);
    for (int32_t c = 0; c < Setup.ComponentCount; ++c) {
      const TKEL_ModifierComponent& comp = Setup.Components[static_cast<size_t>(c)];
      // The shift depends on values of both triangles, so all are read before the first is
      // written.
      float cur[2][3];
      for (int32_t n = 0; n < count; ++n)
        for (int k = 0; k < 3; ++k) cur[n][k] = Current(comp, first + n, k);
      // Four corners over 3, as the system has always weighted them.
      const float m = (cur[0][0] + cur[0][1] + cur[0][2] + (count > 1 ? cur[1][2] : 0)) / 3;
      for (int32_t n = 0; n < count; ++n)
        for (int k = 0; k < 3; ++k) Write(comp, first + n, k, cur[n][k] + m * value);
    }
  }
};

}  // namespace

bool MarkComponents(int32_t target, TKEL_ComponentSet& set, bool force) {
  if (target < 0 || target > 15) return true;
  const TTargetComponents& t = kTargets[target];
  bool any = force;
  // One marked component is enough to mark the whole target: with only x set, target 3 (x and y)
  // also sets y. If none is set and force is false, the set stays as it was.
  for (int32_t i = 0; i < t.Count; ++i) any = any || set[static_cast<size_t>(t.Component[static_cast<size_t>(i)])];
  if (!any) return false;
  for (int32_t i = 0; i < t.Count; ++i) set[static_cast<size_t>(t.Component[static_cast<size_t>(i)])] = true;
  return true;
}

void SetupModifier(const TKEL_ModifierValues& m, int32_t innerWidth, int32_t innerHeight,
                   std::function<uint32_t(int32_t, int32_t)> pixel, TKEL_ComponentSet& modifiedNow,
                   TKEL_ModifierSetup& setup) {
  setup = TKEL_ModifierSetup{};
  setup.Source = m.Source;
  TKEL_ModifierSampling& s = setup.Sampling;
  s.Width = innerWidth;
  s.Height = innerHeight;
  // The smaller side scales both axes, so the picture is not stretched: 640 by 480 pixels with
  // ImageScalingX 2 give ScaleX = 480 / 2 = 240.
  const float side = static_cast<float>(std::min(s.Width, s.Height));
  const float angle = -m.ImageRotation * std::numbers::pi_v<float> / 180;
  s.Rotate = m.ImageRotation != 0;
  s.Cos = std::cos(angle);
  s.Sin = std::sin(angle);
  s.OffsetX = -m.ImagePositionX;
  s.OffsetY = m.ImagePositionY;
  // A scaling of 0 gets a huge factor in place of a division by zero.
  s.ScaleX = side * (m.ImageScalingX != 0 ? 1 / m.ImageScalingX : 1000000.0f);
  s.ScaleY = side * (m.ImageScalingY != 0 ? 1 / m.ImageScalingY : 1000000.0f);
  s.PixelOffsetX = s.Width / 2.0f;
  s.PixelOffsetY = s.Height / 2.0f;
  s.AddressU = m.Addressing[0];
  s.AddressV = m.Addressing[1];
  s.Intensity = m.EffectFactor;
  s.BaseLevel = m.EffectOffset;
  // The setup keeps this callable, so whatever it captures must live until the job has run.
  s.Pixel = std::move(pixel);
  // An unknown target leaves ComponentCount at 0, and RunModifierJob then does nothing.
  if (m.Target < 0 || m.Target > 15) return;
  const TTargetComponents& t = kTargets[m.Target];
  setup.ComponentCount = t.Count;
  for (int32_t i = 0; i < t.Count; ++i) {
    const size_t c = static_cast<size_t>(t.Component[static_cast<size_t>(i)]);
    TKEL_ModifierComponent& out = setup.Components[static_cast<size_t>(i)];
    out.VertexFloat = t.FloatAndBase[static_cast<size_t>(i)][0];
    out.BaseIndex = t.FloatAndBase[static_cast<size_t>(i)][1];
    out.Stride = c <= 2 ? 3 : 2;
    // The flag is read before the component is marked; the other way round no modifier would start
    // from the base values.
    out.FirstWrite = !modifiedNow[c];
    modifiedNow[c] = true;
  }
}

TKEL_HelperRunner RendererHelperRunner(TKEL_D3D_Renderer* renderer) {
  // The job may run on several threads at once and must divide its work itself. The runner keeps
  // the plain renderer pointer, so the renderer must outlive it.
  return [renderer](const std::function<void()>& job) {
    // Once to each helper at most: a helper done with its share is idle again at once, and
    // handing it the job anew could go on as long as one of them keeps finishing first.
    if (renderer)
      for (int32_t i = renderer->GetRenderHelperThreadCount(); i > 0 && renderer->StartHelperJob(job); --i) {
      }
    job();
    // No time-out: the items a helper took are written by it alone.
    if (renderer) renderer->WaitForHelperJobs(kRendererInfinite);
  };
}

void RunModifierJob(const TKEL_ModifierSetup& setup, TKEL_D3D_ImageGrid& grid, const TKEL_HelperRunner& runner) {
  // Limits the work to triangles that have both a record and three vertices: 7 vertices make 2
  // triangles at most.
  const int32_t triangles =
      static_cast<int32_t>(std::min(grid.Triangles.size(), grid.Vertices.size() / 3));
  const bool perTriangle = setup.Source == 21 || setup.Source == 22;
  const bool moves = setup.Source == 0 || setup.Source == 1 || setup.Source == 2;
  if (setup.ComponentCount == 0 || triangles == 0 || !(moves || perTriangle || setup.Source == 23)) return;
  // Rounds up, so 5 triangles make 3 quad items, the last with a single triangle.
  const int32_t items = perTriangle ? triangles : (triangles + 1) / 2;
  const int32_t element = ModifierImageSourceRow(setup.Source).Element;
  // Items go out in runs, so the threads share the counter and the vertices' cache lines
  // rarely.
  constexpr int32_t kRun = 64;
  std::atomic<int32_t> next{0};
  // Captures the counter and other locals by reference, so the runner may return only when every
  // thread has left the job.
  auto job = [&] {
    TJob work{setup, grid, element};
    // Each fetch_add claims one run: 150 items go out from 0, 64 and 128, the last run stops at
    // 150, and a thread that draws 192 ends.
    for (int32_t start = next.fetch_add(kRun); start < items; start = next.fetch_add(kRun))
      for (int32_t i = start; i < std::min(start + kRun, items); ++i) {
        if (perTriangle) {
          work.Explosions(i);
          continue;
        }
        const int32_t first = 2 * i, count = std::min(2, triangles - first);
        if (moves) work.Moves(first, count);
        else work.QuadExplosion(first, count);
      }
  };
  if (runner) runner(job);
  else job();
}

void RestoreComponent(int32_t component, TKEL_D3D_ImageGrid& grid) {
  if (component < 0 || component >= kModifierComponents) return;
  const int32_t base = kComponentBase[component];
  if (base < 0) return;  // mask coordinates are rebuilt from their records
  const int32_t stride = component <= 2 ? 3 : 2;
  const size_t triangles = std::min(grid.Triangles.size(), grid.Vertices.size() / 3);
  // Component 4 of vertex 2, for example, copies Values[10 + 2 * 2] to vertex float 7.
  for (size_t t = 0; t < triangles; ++t)
    for (int k = 0; k < 3; ++k)
      VertexFloat(grid.Vertices[3 * t + static_cast<size_t>(k)], kComponentFloat[component]) =
          grid.Triangles[t].Values[static_cast<size_t>(base + k * stride)];
}
