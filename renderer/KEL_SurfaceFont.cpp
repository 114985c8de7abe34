/*
 * Paints characters 32 to 126 of one font into a single picture and turns strings into textured
 * quads cut from it. InitDeviceObjects runs PaintAlphabet to measure until a picture size fits,
 * then once more to paint, and uploads the result. Both kinds of pass fill texCoords_, the padded
 * glyph boxes in texture units, and the text methods take their widths and heights from those
 * boxes. Nothing is built from a string until InitDeviceObjects has set valid_. The lock is
 * recursive because these methods call one another while holding it.
 */
#include "renderer/KEL_SurfaceFont.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "renderer/KEL_OutputPasses.h"

namespace {

// Rounds to the nearest whole number: 8 points at 96 dots per inch give 8 * 96 / 72 = 10.67, so 11
// pixels. The product is formed in double, which keeps it from overflowing int32_t.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  return c == 0 ? 0 : static_cast<int32_t>(std::lround(static_cast<double>(a) * b / c));
}

constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);

}  // namespace

TKEL_SurfaceFont::TKEL_SurfaceFont(const std::string& fontName, int32_t fontSize, uint32_t style, int32_t renderMode)
    : fontName_(fontName.substr(0, 79)), fontSize_(fontSize), renderMode_(renderMode) {
  // Style bits 2 and 3 move up to flag bits 3 and 4: a style of 5 gives flags 1 | 8 = 9.
  fontFlags_ = (style & 1 ? 1u : 0u) | (style & 2 ? 2u : 0u) | (style & 4 ? 8u : 0u) | (style & 8 ? 16u : 0u);
  // Headless runs have no screen to ask: the usual 96 dots per inch.
  screenDPI_ = 96;
}

TKEL_SurfaceFont::~TKEL_SurfaceFont() = default;

// The measuring and the painting pass must walk the same layout, so textScale_ and the texture
// size may not change between the last measurement and the painting. A font size that rounds to no
// pixels gives E_FAIL.
HRESULT TKEL_SurfaceFont::PaintAlphabet(bool measureOnly) {
  const int32_t pixelHeight = MulDiv(fontSize_, static_cast<int32_t>(std::lround(screenDPI_ * textScale_)), 72);
  if (pixelHeight <= 0) return E_FAIL;
  QFont font(QString::fromStdString(fontName_));
  font.setPixelSize(pixelHeight);
  font.setBold(fontFlags_ & 1);
  font.setItalic(fontFlags_ & 2);
  font.setStyleStrategy(QFont::PreferAntialias);
  const QFontMetrics metrics(font);
  const int32_t lineHeight = metrics.height() + 5;
  QImage image;
  QPainter painter;
  if (!measureOnly) {
    image = QImage(static_cast<int>(textureWidth_), static_cast<int>(textureHeight_), QImage::Format_RGBA8888);
    // A new QImage holds undefined pixels, so the gaps between the glyphs have to be cleared.
    image.fill(Qt::transparent);
    painter.begin(&image);
    painter.setFont(font);
  }
  int32_t x = 2, y = 2;
  texCoords_ = {};
  for (int32_t c = kFirstChar; c < kLastChar; ++c) {
    const QString text(QChar(static_cast<char16_t>(c)));
    int32_t width = metrics.horizontalAdvance(text);
    if (c == ' ') width = std::max(width, static_cast<int32_t>(2 * horizontalPadding_));
    if (x + width + 2 > static_cast<int32_t>(textureWidth_)) {
      x = 2;
      // Rows are spaced by the line height plus both paddings, so the padded boxes of two rows
      // touch without overlapping. Lack of room is reported only while measuring; painting relies
      // on a measurement that returned S_OK.
      y += static_cast<int32_t>(std::lround(2 * verticalPadding_)) + lineHeight;
      if (measureOnly && y + lineHeight > static_cast<int32_t>(textureHeight_)) return D3DERR_MOREDATA;
    }
    const int32_t right = x + width, bottom = y + lineHeight;
    if (!measureOnly) {
      // The outline and shadow under the white glyph.
      const int offsets[7][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
      const int baseline = y + metrics.ascent();
      // Painted from the bottom up: a half-transparent dark rim on seven sides, a denser shadow to
      // the lower right, then the white glyph. Another order would let the dark copies cover the
      // white.
      painter.setPen(QColor(1, 1, 1, 0x80));
      for (const auto& o : offsets) painter.drawText(x + o[0], baseline + o[1], text);
      painter.setPen(QColor(1, 1, 1, 0xF0));
      painter.drawText(x + 1, baseline + 1, text);
      painter.setPen(QColor(255, 255, 255, 255));
      painter.drawText(x, baseline, text);
    }
    auto& tc = texCoords_[static_cast<size_t>(c - kFirstChar)];
    // The box is the glyph's cell widened by the padding. The first cell starts at x = 2, so with
    // a padding of 2 its left edge is 0; a 4 pixel wide space ends at (6 + 2) / 512.
    tc = {(x - horizontalPadding_) / textureWidth_, (y - verticalPadding_) / textureHeight_,
          (right + horizontalPadding_) / textureWidth_, (bottom + verticalPadding_) / textureHeight_};
    x = right + static_cast<int32_t>(std::lround(2 * horizontalPadding_));
  }
  if (!measureOnly) {
    painter.end();
    // RGBA8888 rows take 4 bytes a pixel and so have no filler at their ends; the picture can be
    // copied as one block.
    picture_.assign(image.constBits(), image.constBits() + image.sizeInBytes());
  }
  return S_OK;
}

bool TKEL_SurfaceFont::InitDeviceObjects(TKEL_OutputPassesGL* output, int32_t maxTextureSize) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  DeleteDeviceObjects(output);
  textureWidth_ = textureHeight_ = 512;
  textScale_ = 1.0f;
  // This succeeds with valid_ still false, so the extent and drawing methods keep failing in such
  // a mode.
  if (renderMode_ != 0) return true;  // 3D text is made by the text objects
  HRESULT r = PaintAlphabet(true);
  while (r == D3DERR_MOREDATA && textureWidth_ < 16384) {
    textureWidth_ *= 2;
    textureHeight_ *= 2;
    r = PaintAlphabet(true);
  }
  if (maxTextureSize > 0 && static_cast<uint32_t>(maxTextureSize) < textureWidth_) {
    // If the alphabet needs 4096 and the device allows 2048, the scale becomes 0.5. Paddings and
    // line gaps don't shrink with the font, so it may still not fit; the scale then drops by a
    // tenth at a time, 0.45 next.
    textScale_ = static_cast<float>(maxTextureSize) / textureWidth_;
    textureWidth_ = textureHeight_ = static_cast<uint32_t>(maxTextureSize);
    r = PaintAlphabet(true);
    while (r == D3DERR_MOREDATA && textScale_ > 0.01f) {
      textScale_ *= 0.9f;
      r = PaintAlphabet(true);
    }
  }
  if (r != S_OK || PaintAlphabet(false) != S_OK) {
    DeleteDeviceObjects(output);
    return false;
  }
  // Without an output the picture and coordinates are still valid and quads can be built, but
  // DrawText refuses because texture_ stays 0.
  if (output) texture_ = output->CreateTexture(static_cast<int32_t>(textureWidth_), static_cast<int32_t>(textureHeight_),
                                               picture_.data());
  valid_ = true;
  return true;
}

void TKEL_SurfaceFont::DeleteDeviceObjects(TKEL_OutputPassesGL* output) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  valid_ = false;
  if (output && texture_) output->DeleteTexture(texture_);
  texture_ = 0;
}

float TKEL_SurfaceFont::LineHeight() const {
  const auto& space = texCoords_[0];
  return (space[3] - space[1]) * textureHeight_;
}

// Subtracting both paddings from a box leaves the glyph's own advance. An empty text has width 0
// and the height of one line; on failure width and height are left untouched.
HRESULT TKEL_SurfaceFont::GetTextExtent(const std::string& text, int32_t& width, int32_t& height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!valid_) return E_FAIL;
  const float lineHeight = LineHeight();
  float widest = 0, line = 0;
  int32_t lines = 1;
  // As unsigned values, the bytes of multi-byte UTF-8 characters are 128 or more, so the range
  // check skips them.
  for (unsigned char c : text) {
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    } else if (c >= kFirstChar && c < kLastChar) {
      const auto& tc = texCoords_[static_cast<size_t>(c - kFirstChar)];
      line += (tc[2] - tc[0]) * textureWidth_ - 2 * horizontalPadding_;
    }
  }
  widest = std::max(widest, line);
  width = static_cast<int32_t>(std::lround(widest));
  height = static_cast<int32_t>(std::lround(lineHeight * lines));
  return S_OK;
}

HRESULT TKEL_SurfaceFont::BuildText(uint32_t color, const std::string& text, uint32_t flags, float x, float y,
                                    const TKEL_Viewport& vp, std::vector<TKEL_OverlayVertex>& out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  out.clear();
  lastTextWidth_ = lastTextHeight_ = 0;
  if (!valid_) return E_FAIL;
  const auto& space = texCoords_[0];
  const float lineStep = (space[3] - space[1]) * textureHeight_;
  if (flags & (dtCenterX | dtCenterY)) {
    float width = 0;
    for (unsigned char c : text) {
      if (c == '\n') break;
      if (c < kFirstChar || c >= kLastChar) continue;
      const auto& tc = texCoords_[static_cast<size_t>(c - kFirstChar)];
      width += (tc[2] - tc[0]) * textureWidth_ / textScale_ - 2 * horizontalPadding_;
    }
    const float height = text.find('\n') != std::string::npos ? 2 * lineStep : lineStep;
    // Centring replaces the x passed in: in a viewport 800 wide at X = 100, a text 200 wide starts
    // at 300 + 100 = 400.
    if (flags & dtCenterX) x = (vp.Width - width) / 2 + vp.X;
    if (flags & dtCenterY) y = (vp.Height - height) / 2 + vp.Y;
  }
  const float startX = x, startY = y;
  for (unsigned char c : text) {
    if (c == '\n') {
      lastTextWidth_ = std::max(lastTextWidth_, x - startX);
      y += lineStep / textScale_ - 2 * verticalPadding_;
      x = startX;
      continue;
    }
    // 127 has no glyph: like a control character it neither draws nor moves the cursor.
    if (c < kFirstChar || c >= kLastChar) continue;
    const auto& tc = texCoords_[static_cast<size_t>(c - kFirstChar)];
    // Dividing by textScale_ undoes the shrinking of the picture: at scale 0.5 a 12 pixel box is
    // drawn 24 pixels wide.
    const float w = (tc[2] - tc[0]) * textureWidth_ / textScale_;
    const float h = (tc[3] - tc[1]) * textureHeight_ / textScale_;
    if (c != ' ' && w > 0) {
      auto v = [&](float px, float py, float u, float tv) {
        TKEL_OverlayVertex p;
        // The half pixel follows the Direct3D 9 convention that pixel centres lie on whole
        // coordinates.
        p.x = px - 0.5f;
        p.y = py - 0.5f;
        p.z = 0.9f;
        p.rhw = 1.0f;
        p.Diffuse = color;
        p.u = u;
        p.v = tv;
        out.push_back(p);
      };
      v(x, y + h, tc[0], tc[3]);
      v(x, y, tc[0], tc[1]);
      v(x + w, y + h, tc[2], tc[3]);
      v(x + w, y, tc[2], tc[1]);
      v(x + w, y + h, tc[2], tc[3]);
      v(x, y, tc[0], tc[1]);
    }
    x += w - 2 * horizontalPadding_;
  }
  // The last line has no newline behind it, so its width is taken in here.
  lastTextWidth_ = std::max(lastTextWidth_, x - startX);
  lastTextHeight_ = y - startY;
  return S_OK;
}

// Spaces, newlines and bytes outside the range add nothing: "Hi !" has three visible glyphs and
// gives 6.
int32_t TKEL_SurfaceFont::ObjectTextTriangles(const std::string& text) const {
  if (!valid_) return 0;
  int32_t triangles = 0;
  for (unsigned char c : text)
    if (c > kFirstChar && c < kLastChar) triangles += 2;
  return triangles;
}

HRESULT TKEL_SurfaceFont::BuildObjectText(const std::string& text, uint32_t flags, std::vector<TKEL_D3D_Vertex>& out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  out.clear();
  int32_t w = 0, h = 0;
  if (GetTextExtent(text, w, h) != S_OK) return E_FAIL;
  const float m = static_cast<float>(std::max(w, h));
  if (m <= 0) return S_OK;
  const auto& space = texCoords_[0];
  // The longer side becomes 1: a 200 by 50 extent gives m = 200, so centred text starts at x =
  // -0.5 and y = 0.125. The further shift by the padding puts the glyph itself, not its padded
  // box, on that start.
  const float startX = ((flags & dtCenterX) ? -(w / m) / 2 : 0) - horizontalPadding_ / m;
  float x = startX, y = (flags & dtCenterY) ? (h / m) / 2 : 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      x = startX;
      y -= (space[3] - space[1]) * textureHeight_ / m;
      continue;
    }
    if (c < kFirstChar || c >= kLastChar) continue;
    const auto& tc = texCoords_[static_cast<size_t>(c - kFirstChar)];
    const float gw = (tc[2] - tc[0]) * textureWidth_ / (m * textScale_);
    const float gh = (tc[3] - tc[1]) * textureHeight_ / (m * textScale_);
    if (c != ' ') {
      auto v = [&](float px, float py, float u, float tv) {
        out.push_back(TKEL_D3D_Vertex{px, py, 0, 0, 0, -1, u, tv, 0, 0, 0, 0});
      };
      v(x, y - gh, tc[0], tc[3]);
      v(x, y, tc[0], tc[1]);
      v(x + gw, y - gh, tc[2], tc[3]);
      v(x + gw, y, tc[2], tc[1]);
      v(x + gw, y - gh, tc[2], tc[3]);
      v(x, y, tc[0], tc[1]);
    }
    // The padded boxes overlap by their padding, as on the screen: the pen moves by the
    // glyph's own width, which is what the extent measured (moving by the whole box would
    // spread the letters and push the text off its centre).
    x += gw - 2 * horizontalPadding_ / m;
  }
  return S_OK;
}

HRESULT TKEL_SurfaceFont::DrawText(TKEL_OutputPassesGL& output, uint32_t color, const std::string& text,
                                   uint32_t flags, float x, float y, const TKEL_Viewport& viewport) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!valid_ || !texture_) return kNoInterface;
  std::vector<TKEL_OverlayVertex> vertices;
  const HRESULT r = BuildText(color, text, flags, x, y, viewport, vertices);
  if (r != S_OK || vertices.empty()) return r;
  TOverlayState s;
  s.Texture = texture_;
  // Modulating multiplies the texture by the text colour: white glyphs take the colour, while the
  // nearly black rim stays dark. The colour's alpha fades both.
  s.Color = TStageOp::Modulate;
  s.Alpha = TStageOp::Modulate;
  s.Blend = TOverlayBlend::AlphaOver;
  s.Linear = (flags & dtLinear) != 0;
  output.Draw(TPrimitive::TriangleList, vertices.data(), static_cast<int32_t>(vertices.size()), s);
  return S_OK;
}
