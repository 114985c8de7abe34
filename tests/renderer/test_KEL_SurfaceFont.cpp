/*
 * Checks a font that paints its characters into one picture and turns strings into textured quads,
 * either in screen pixels or as a centred object of unit size. InitDeviceObjects has to succeed
 * first, as it paints the picture and settles the scale that later layout depends on. The tests
 * compare the built vertices with the extents the font itself reports, so they need few fixed
 * glyph sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "renderer/KEL_SurfaceFont.h"

namespace {

TKEL_Viewport Screen() { return {0, 0, 640, 480, 0, 1}; }

TEST(SurfaceFont, PaintsTheAlphabetAndLaysOutText) {
  TKEL_SurfaceFont font("Arial", 8, 1, 0);
  // No device is needed to paint the picture; the second value limits the texture size.
  ASSERT_TRUE(font.InitDeviceObjects(nullptr, 8192));
  EXPECT_EQ(font.TextureWidth(), 512u);
  EXPECT_FLOAT_EQ(font.TextScale(), 1.0f);
  EXPECT_GT(font.LineHeight(), 10.0f);
  // White glyphs with a dark outline: the picture holds both.
  bool white = false, dark = false;
  const auto& p = font.Picture();
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    white = white || (p[i] == 255 && p[i + 3] == 255);
    // The alpha test keeps transparent black background from passing as outline.
    dark = dark || (p[i] < 10 && p[i + 3] > 100);
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(dark);

  std::vector<TKEL_OverlayVertex> v;
  EXPECT_EQ(font.BuildText(0xFFFFFFFF, "", 0, 10, 10, Screen(), v), S_OK);
  EXPECT_TRUE(v.empty());
  EXPECT_FLOAT_EQ(font.GetLastTextHeight(), 0);

  // The vector is reused throughout: BuildText replaces its contents, so two glyphs give 12
  // vertices after each call.
  font.BuildText(0xFFFFFFFF, "AB", 0, 10, 10, Screen(), v);
  ASSERT_EQ(v.size(), 12u);  // two triangles a glyph
  const float width = font.GetLastTextWidth();
  // Control characters, 127 and characters above it neither draw nor move the cursor.
  font.BuildText(0xFFFFFFFF, std::string("A\x01\x7F\xC3\xA9") + "B", 0, 10, 10, Screen(), v);
  EXPECT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(font.GetLastTextWidth(), width);
  EXPECT_FLOAT_EQ(v[0].x, 9.5f);  // the half-pixel offset
  EXPECT_FLOAT_EQ(v[0].z, 0.9f);

  font.BuildText(0xFFFFFFFF, "A\nB", 0, 10, 10, Screen(), v);
  EXPECT_GT(font.GetLastTextHeight(), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(font.GetTextExtent("AB\nA", w, h), S_OK);
  // The widest line, AB, sets the width; the extent is in whole pixels, hence the tolerance of 1.
  EXPECT_NEAR(w, width, 1.0);
  EXPECT_EQ(h, static_cast<int32_t>(std::lround(font.LineHeight() * 2)));

  font.BuildText(0xFFFFFFFF, "AB", TKEL_SurfaceFont::dtCenterX, 0, 10, Screen(), v);
  // Adding 0.5 takes the half-pixel offset back out before comparing with the centred start.
  EXPECT_NEAR(v[0].x + 0.5f, (640 - width) / 2, 0.01);
}

// A text object's quads: the glyphs' own extent (their boxes less the padding) is
// centred on the origin and its larger side is 1.
TEST(SurfaceFont, ObjectTextIsCentredInASquareOfSideOne) {
  TKEL_SurfaceFont font("Liberation Sans", 20, 0, 0);
  ASSERT_TRUE(font.InitDeviceObjects(nullptr, 8192));
  const uint32_t centred = TKEL_SurfaceFont::dtCenterX | TKEL_SurfaceFont::dtCenterY;
  struct TCase {
    const char* text;
    size_t quads;
  };
  // Spaces, control characters and bytes above 127 yield no quad, so the fourth text counts 1 and
  // the last 1 + 6 + 1 = 8.
  const TCase cases[] = {{"", 0}, {"HHHH", 4}, {"A\nB", 2}, {" A\x01\x7F\xC3 ", 1}, {"I\nWWWWWW\nI", 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<TKEL_D3D_Vertex> v;
    ASSERT_EQ(font.BuildObjectText(c.text, centred, v), S_OK);
    ASSERT_EQ(v.size(), 6 * c.quads);
    EXPECT_EQ(font.ObjectTextTriangles(c.text), static_cast<int32_t>(2 * c.quads));
    // Without vertices the bounds below would keep their start values.
    if (v.empty()) continue;
    int32_t w = 0, h = 0;
    ASSERT_EQ(font.GetTextExtent(c.text, w, h), S_OK);
    const float pad = 2.0f / std::max(w, h);  // the horizontal padding in object units
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const TKEL_D3D_Vertex& p : v) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      bottom = std::min(bottom, p.y), top = std::max(top, p.y);
      EXPECT_EQ(p.z, 0);
      EXPECT_EQ(p.nz, -1);
    }
    // Only the sides are trimmed, because the padding widens the boxes horizontally.
    left += pad, right -= pad;
    EXPECT_NEAR(left + right, 0, 1e-4) << "centred across";
    EXPECT_NEAR(top + bottom, 0, 1e-4) << "centred up and down";
    EXPECT_NEAR(std::max(right - left, top - bottom), 1, 0.02) << "the larger side";
  }
}

TEST(SurfaceFont, LargeFontsGrowThePictureOrScaleOnALimitedDevice) {
  TKEL_SurfaceFont big("Arial", 60, 0, 0);
  ASSERT_TRUE(big.InitDeviceObjects(nullptr, 8192));
  EXPECT_GE(big.TextureWidth(), 1024u);
  TKEL_SurfaceFont limited("Arial", 100, 0, 0);
  ASSERT_TRUE(limited.InitDeviceObjects(nullptr, 1024));
  EXPECT_EQ(limited.TextureWidth(), 1024u);
  // The glyphs are painted smaller to fit the 1024 limit.
  EXPECT_LT(limited.TextScale(), 1.0f);
  TKEL_SurfaceFont none("Arial", 0, 0, 0);
  // A size of 0 fails here and leaves the font invalid.
  EXPECT_FALSE(none.InitDeviceObjects(nullptr, 8192));
  EXPECT_FALSE(none.Valid());
}

}  // namespace
