#pragma once
// 3D text: one extruded mesh per character, made from the font's glyph outline (curves
// flattened to a chordal deviation), its faces filled by the GLU tessellator, in em units
// (the font's height is 1) and the renderer's left-handed coordinates: the face towards the
// viewer at z = -extrusion, the back face at z = 0. CPU only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/KEL_D3D_ImageGrid.h"

class QFont;

struct TKEL_OutlinePoint {
  double x = 0, y = 0;
};

// Fills closed outlines by the non-zero winding rule: triangles over the points given and
// those the tessellator adds where outlines cross. False when the tessellator fails.
class TKEL_OutlineTessellator {
 public:
  bool Tessellate(const std::vector<std::vector<TKEL_OutlinePoint>>& contours, std::vector<TKEL_OutlinePoint>& points,
                  std::vector<uint32_t>& triangles);
};

// A glyph's box, origin (the box's upper left corner from the pen position, y up) and
// advance, in em units.
struct TKEL_GlyphMetricsFloat {
  float BlackBoxX = 0, BlackBoxY = 0;
  float OriginX = 0, OriginY = 0;
  float CellIncX = 0, CellIncY = 0;
};

struct TKEL_GlyphMesh {
  std::vector<TKEL_D3D_Vertex> Vertices;
  std::vector<uint32_t> Indices;  // triangles
  TKEL_GlyphMetricsFloat Metrics;
};

class TKEL_TextMeshes {
 public:
  static constexpr int32_t kFirstChar = 32;
  static constexpr int32_t kLastChar = 127;  // 127 draws nothing: an empty mesh
  static constexpr float kDeviation = 0.0001f;
  static constexpr float kExtrusion = 0.5f;

  // Style bits 0 bold, 1 italic, 2 underline, 3 strike-out. False when no character
  // gave an outline.
  bool Build(const std::string& fontName, uint32_t style);
  const TKEL_GlyphMesh* Glyph(int32_t c) const;

  // The largest box height or advance of all characters, and the origin y of the
  // character with the tallest box.
  float VerticalPadding = 0;
  float GlyphOriginY = 0;

 private:
  std::array<TKEL_GlyphMesh, kLastChar - kFirstChar + 1> glyphs_;
};

// One character's outline extruded; the metrics are filled for every character.
bool BuildGlyphMesh(const QFont& font, double pixelSize, uint32_t character, float deviation, float extrusion,
                    TKEL_GlyphMesh& mesh);
