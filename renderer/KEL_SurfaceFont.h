#pragma once
// Text on the output with the glyph texture of one font (render mode 0): the alphabet is
// painted once per device into a picture (white glyphs with a dark outline and shadow)
// and text is drawn as textured quads, in pixel coordinates (the overlay) or in a text
// object's space. The meshes of 3D text (mode 1) are the text objects' own.
//
// Threads: every operation takes the font's lock; the painting needs the application's
// font database (a Qt GUI application), the upload a current device context.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "renderer/KEL_D3D_ImageGrid.h"
#include "renderer/KEL_HeadLayout.h"
#include "renderer/KEL_Renderer_Types.h"

class TKEL_OutputPassesGL;

class TKEL_SurfaceFont {
 public:
  static constexpr int32_t kFirstChar = 32;
  static constexpr int32_t kLastChar = 127;  // 127 has no glyph; its coordinates are 0
  enum : int32_t { dtCenterX = 1, dtCenterY = 2, dtTwoSided = 4, dtLinear = 8 };

  // Style bits 0 bold, 1 italic, 2 underline, 3 strike-out.
  TKEL_SurfaceFont(const std::string& fontName, int32_t fontSize, uint32_t style, int32_t renderMode);
  ~TKEL_SurfaceFont();

  // Paints the alphabet (growing the picture from 512 x 512 by doubling while it does not
  // fit, shrunk by TextScale for a device limited to maxTextureSize) and, with output,
  // uploads it. False when nothing could be painted.
  bool InitDeviceObjects(TKEL_OutputPassesGL* output, int32_t maxTextureSize);
  void DeleteDeviceObjects(TKEL_OutputPassesGL* output);
  bool Valid() const { return valid_; }

  HRESULT GetTextExtent(const std::string& text, int32_t& width, int32_t& height);
  // The quads of a screen text (triangle list, 6 vertices a glyph) at (x, y), centred in
  // the viewport by the flags; fills LastTextWidth and LastTextHeight.
  HRESULT BuildText(uint32_t color, const std::string& text, uint32_t flags, float x, float y,
                    const TKEL_Viewport& viewport, std::vector<TKEL_OverlayVertex>& vertices);
  // Builds and draws through output into its bound target.
  HRESULT DrawText(TKEL_OutputPassesGL& output, uint32_t color, const std::string& text, uint32_t flags, float x,
                   float y, const TKEL_Viewport& viewport);
  // A text object's quads (triangle list, 6 vertices a glyph) in the plane z = 0 facing
  // -z, the text scaled into a square of side 1 and centred on the origin by the flags;
  // the glyph coordinates in the first pair.
  HRESULT BuildObjectText(const std::string& text, uint32_t flags, std::vector<TKEL_D3D_Vertex>& vertices);
  // The triangles BuildObjectText gives for the text.
  int32_t ObjectTextTriangles(const std::string& text) const;
  int32_t RenderMode() const { return renderMode_; }
  float LineHeight() const;
  float GetLastTextHeight() const { return lastTextHeight_; }
  float GetLastTextWidth() const { return lastTextWidth_; }
  uint32_t TextureWidth() const { return textureWidth_; }
  uint32_t TextureHeight() const { return textureHeight_; }
  float TextScale() const { return textScale_; }
  // The painted alphabet, rows top-down (RGBA), as uploaded.
  const std::vector<uint8_t>& Picture() const { return picture_; }

 private:
  // D3DERR_MOREDATA when the alphabet does not fit the picture.
  HRESULT PaintAlphabet(bool measureOnly);

  std::recursive_mutex lock_;
  std::string fontName_;
  int32_t fontSize_ = 8;
  uint32_t fontFlags_ = 0;
  int32_t renderMode_ = 0;
  int32_t screenDPI_ = 96;
  uint32_t textureWidth_ = 512, textureHeight_ = 512;
  float textScale_ = 1.0f;
  float horizontalPadding_ = 2.0f, verticalPadding_ = 2.0f;
  std::array<std::array<float, 4>, kLastChar - kFirstChar + 1> texCoords_{};
  float lastTextWidth_ = 0, lastTextHeight_ = 0;
  bool valid_ = false;
  uint32_t texture_ = 0;
  std::vector<uint8_t> picture_;
};

inline constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867);
