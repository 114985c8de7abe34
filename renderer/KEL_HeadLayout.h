#pragma once
// How one frame is split into heads (render passes): the area of each head in the back
// buffer, its viewport fitted to the head aspect and anchored, its outline and fill quad,
// the soft-edge strips with their mask coordinates and guide lines, the head labels, the
// view zoom and the aspect text; and the size of the head render-target textures.
//
// Pure computation: the renderer fills the input from its settings and the preset (under
// the device and the preset locks) and keeps the result until the next layout.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/KEL_MultiAdapterPresentationConfiguration.h"

// A viewport of the back buffer (or of a head texture).
struct TKEL_Viewport {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
};

struct TKEL_Rect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The pre-transformed vertex of every output pass: position in pixels, rhw, two colours
// (ARGB) and one texture coordinate pair; 32 bytes, as the passes upload them.
struct TKEL_OverlayVertex {
  float x = 0, y = 0, z = 0, rhw = 0.5f;
  uint32_t Diffuse = 0, Specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TKEL_OverlayVertex) == 32);

using TKEL_Outline = std::array<TKEL_OverlayVertex, 5>;
using TKEL_Quad = std::array<TKEL_OverlayVertex, 4>;

// Soft-edge areas.
enum TKEL_SoftedgeArea : int32_t { seCenter = 0, seLeft = 1, seRight = 2, seTop = 3, seBottom = 4 };

struct THeadLayoutInput {
  int32_t BackbufferWidth = 1, BackbufferHeight = 1;  // one swap chain's back buffer
  int32_t ClientWidth = 1, ClientHeight = 1;         // the output window
  bool Fullscreen = false;
  bool WindowMaximized = false;
  bool MultiheadActive = false;
  int32_t SwapChainCount = 1;
  double ScreenAspect = 4.0 / 3.0, ProjectAspect = 4.0 / 3.0;
  bool AutoCalcAspectRatio = false;
  bool ProjectOpen = true;
  bool ExpandView = false;
  bool StretchOutputToScreen = false;
  bool UseHeadTextures = false;
  const TKEL_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;  // read in multi-head
  std::function<bool(int32_t head)> IsWarpEnabled;                         // null: no warps
  std::function<void(const std::string&)> WriteLogLine;                   // null: no log
};

struct THeadLayout {
  int32_t HeadTargetCount = 0, HeadColumns = 0, HeadRows = 0;
  TKEL_Viewport BackbufferViewport;
  double BackbufferAspect = 1.0;
  double ScreenAspect = 4.0 / 3.0;  // after AutoCalcAspectRatio
  TKEL_Outline OutputOutline{};
  bool Letterboxed = false;
  int32_t HeadTextureBorder = 0;
  TKEL_Viewport HeadTextureViewport;
  TKEL_Rect HeadTextureRect;
  TKEL_Rect BackbufferSourceRect, BackbufferDestRect;
  double HeadAspectTarget = 1.0;
  double ViewZoom = 1.0;
  double DeviceAspect = 1.0;
  std::string AspectText;

  std::vector<TKEL_Viewport> HeadAreas, HeadAreasUnfitted, HeadViewports;
  std::vector<TKEL_Outline> HeadOutlines;
  std::vector<TKEL_Quad> HeadFillQuads;
  std::vector<std::array<TKEL_Quad, 5>> HeadSoftedgeGeometry;
  std::vector<std::array<std::array<TKEL_OverlayVertex, 2>, 5>> HeadSoftedgeGuideLines;
  std::vector<std::array<double, 5>> HeadSoftedgeStart, HeadSoftedgeEnd;
  std::vector<double> HeadAspects;
  std::vector<std::string> HeadLabels;
};

// Recomputes `layout` from `in`. Tables of heads the new layout does not write keep their
// previous contents, as the passes may still read them until the next frame.
void ComputeHeadLayout(const THeadLayoutInput& in, THeadLayout& layout);

// What the device allows for render-target textures.
struct THeadTextureCaps {
  bool Pow2 = false;                  // sides must be powers of two...
  bool NonPow2Conditional = false;    // ...unless this is set
  bool SquareOnly = false;
  int32_t MaxTextureWidth = 8192, MaxTextureHeight = 8192;
};
// Width and height of the head textures for the first pass's head viewport.
void ComputeHeadTextureSize(uint32_t viewportWidth, uint32_t viewportHeight, int32_t border,
                            const THeadTextureCaps& caps, int32_t& width, int32_t& height);

enum class TStretchFilter { None, Point, Linear };
// The filter a head texture is stretched with onto a back buffer of that size.
TStretchFilter ChooseStretchFilter(int32_t textureWidth, int32_t textureHeight, int32_t backbufferWidth,
                                   int32_t backbufferHeight);

// D3D-style colour: alpha in bits 24..31, then red, green, blue; each round(v x 255) half-even.
uint32_t MakeColorARGB(double a, double r, double g, double b);
// Delphi-style fixed format with `decimals` places.
std::string FormatFixed(double value, int32_t decimals);
