#pragma once
// Modifiers: a modifier device's picture, sampled at each vertex's (or triangle's, or
// quad's) coordinate pair, moves components of a grid's vertices (positions or texture
// coordinates) from their base values. Several modifiers of one frame add up; a component
// no modifier writes any more goes back to its base value once.
//
// Threads: the render thread sets up and waits; the job runs on it and on the renderer's
// helper threads at once, each quad or triangle written by exactly one thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/KEL_D3D_ImageGrid.h"

class TKEL_D3D_Renderer;

// The nine components modifiers change: x, y, z, then u and v of stages 0, 1 and 2.
inline constexpr int kModifierComponents = 9;
using TKEL_ComponentSet = std::array<bool, kModifierComponents>;

// A modifier device's values as the setup takes them.
struct TKEL_ModifierValues {
  int32_t Target = 2;  // 0..15, as the editors caption them ("Position X" ..)
  int32_t Source = 0;  // a row of the modifier source table
  float ImagePositionX = 0, ImagePositionY = 0, ImageScalingX = 1, ImageScalingY = 1, ImageRotation = 0;
  float EffectFactor = 1, EffectOffset = 0;
  std::array<int32_t, 2> Addressing{0, 0};  // columns, rows: 0 CLAMP, 1 WRAP, 2 MIRROR
};

// One component a modifier writes: the vertex float, where its base values start in the
// triangle record (stride 3 for positions, 2 for coordinates), and whether this is the
// frame's first write of it (base + value) or a later one (adds to the earlier writes).
struct TKEL_ModifierComponent {
  int32_t VertexFloat = 0, BaseIndex = 0, Stride = 3;
  bool FirstWrite = true;
};

struct TKEL_ModifierSetup {
  int32_t Source = 0;
  std::array<TKEL_ModifierComponent, 3> Components{};
  int32_t ComponentCount = 0;
  TKEL_ModifierSampling Sampling;
};

// Sets true every component of the target when one of them is set already, or with
// force; targets above 15 give true without marking.
bool MarkComponents(int32_t target, TKEL_ComponentSet& set, bool force);

// The components of a target, with their first-write flags from modifiedNow, which then
// holds them; the picture's size inside its border, and its pixels (border included).
void SetupModifier(const TKEL_ModifierValues& values, int32_t innerWidth, int32_t innerHeight,
                   std::function<uint32_t(int32_t, int32_t)> pixel, TKEL_ComponentSet& modifiedNow,
                   TKEL_ModifierSetup& setup);

// Runs a job on the calling thread and on whatever helpers take it, and waits for all.
using TKEL_HelperRunner = std::function<void(const std::function<void()>& job)>;
// The renderer's helper threads (none: the calling thread alone).
TKEL_HelperRunner RendererHelperRunner(TKEL_D3D_Renderer* renderer);

// Applies the setup to the grid's vertices; the work items (quads, or triangles for the
// explosion sources 21 and 22) are shared through one counter by all threads of runner.
void RunModifierJob(const TKEL_ModifierSetup& setup, TKEL_D3D_ImageGrid& grid, const TKEL_HelperRunner& runner);

// Component c of every vertex back to its base value.
void RestoreComponent(int32_t component, TKEL_D3D_ImageGrid& grid);
