/*
 * Draws the warp and mask editor views with OpenGL: outlines, curve, tangent lines, the warp mesh
 * and the grips of the points. Draw and DrawMask first call Ensure, which makes the GL names on
 * first use, then set the shared state with Begin and put it back with End; Lines, DrawMesh and
 * Grip rely on the program and vertex array that Begin binds. Draw uploads the mesh once and lays
 * the head's picture, an overlay texture and the grid wireframe on it. With the depth test off,
 * what is drawn later covers what was drawn earlier, so grips come last. A current GL context is
 * needed throughout, for Free too.
 */
#include "renderer/KEL_WarpEditorOverlay.h"

#include <epoxy/gl.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "platform/RenderDevice.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "renderer/KEL_WarpMeshes.h"

namespace {

// A matrix stored by rows for row vectors has the same memory layout as one stored by columns for
// column vectors, so the upload needs no transpose. The z term turns a depth range of 0 to w into
// GL's -w to w: z = 0 gives -w, z = w gives w.
const char* const kOverlayVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 tex;
uniform mat4 worldViewProjection;  // row vectors, uploaded as they are
out vec2 t;
void main() {
  vec4 p = worldViewProjection * vec4(position, 1.0);
  // Rows counted down from the top, as the targets keep them.
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  t = tex;
})";

// The texture is sampled in all three modes, but mode 0 ignores the result, so untextured draws
// work with no texture bound. No method here sets grip: a sampler uniform starts at 0 after
// linking, and unit 0 is where DrawMesh and Grip bind their textures.
const char* const kOverlayFragment = R"(#version 330 core
uniform vec4 colour;
uniform int textured;  // 0 none, 1 with its alpha, 2 opaque (a head's picture)
uniform sampler2D grip;
in vec2 t;
out vec4 result;
void main() {
  vec4 x = texture(grip, t);
  result = textured == 0 ? colour : textured == 1 ? colour * x : colour * vec4(x.rgb, 1.0);
})";

// These must agree with the values the fragment program compares textured with.
constexpr int kUntextured = 0, kTextured = 1, kOpaque = 2;

// The grip pictures: white where they are drawn, transparent elsewhere.
QImage GripPicture(int shape) {
  // The size must match the 16 x 16 upload in Ensure. Four bytes a pixel give rows of 64 bytes, so
  // there is no row padding for the upload to account for.
  QImage image(16, 16, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  if (shape == 0) p.drawRect(2, 2, 12, 12);
  if (shape == 1) {
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QRectF(2, 2, 12, 12));
  }
  if (shape == 2) {
    // Two bars of 2 pixels, covering columns and rows 7 and 8, keep the cross symmetric about the
    // picture's centre at 8.
    p.drawRect(7, 1, 2, 14);
    p.drawRect(1, 7, 14, 2);
  }
  return image;
}

// Splits 0xAARRGGBB into red, green, blue, alpha from 0 to 1, the order the colour uniform takes.
// 0xC0FFFFFF gives 1, 1, 1 and 192 / 255 = 0.75.
void Colour(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 255) / 255;
  out[1] = static_cast<float>((argb >> 8) & 255) / 255;
  out[2] = static_cast<float>(argb & 255) / 255;
  out[3] = static_cast<float>(argb >> 24) / 255;
}

// Hover wins over selection, so a selected part under the pointer shows green. The selection is
// matched by the address of the point, so q must be the stored point itself and not a copy. The
// part numbers are those of EditorPartPosition.
uint32_t PartColour(const TKEL_PointConfiguration& c, const TKEL_WarpPoint& q, int part) {
  if (q.HoverFlags[part]) return 0xFF00FF00u;
  if (c.SelectedPoint == &q && c.SelectedPart == part) return 0xFFFF8080u;
  return 0xC0FFFFFFu;
}

void PushVertex(std::vector<float>& v, const TKEL_Vector3f& p) { v.insert(v.end(), {p.x, p.y, p.z, 0, 0}); }

// Pixels of a w x h target, rows from the top, to the clip units the program turns over.
void PushPixel(std::vector<float>& v, float x, float y, float w, float h) {
  // Pixel (0, 0) becomes (-1, 1) and (w, h) becomes (1, -1). The vertex program then negates y,
  // which puts pixel row 0 in the target's first row. It has to be drawn with the identity matrix.
  v.insert(v.end(), {2 * x / w - 1, 1 - 2 * y / h, 0, 0, 0});
}

void PushClosedRect(std::vector<float>& v, float x0, float y0, float x1, float y1, float w, float h) {
  // The first corner is repeated at the end because the callers draw a line strip, which does not
  // close itself.
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}) PushPixel(v, x, y, w, h);
}

// PrevHandle - Position - NextHandle of every ring point, as line pairs.
void PushTangentLines(std::vector<float>& v, const std::vector<const TKEL_WarpPoint*>& ring) {
  // The position goes in twice, since GL_LINES shares no vertices between segments: four vertices
  // a point, two lines.
  for (const TKEL_WarpPoint* q : ring)
    for (const TKEL_Vector3f* p : {&q->PrevHandle, &q->Position, &q->Position, &q->NextHandle}) PushVertex(v, *p);
}

}  // namespace

// Anchors of the ring get the square picture, other points the round one. The handles are drawn
// after their point at 0.75, 12 pixels instead of 16, so a handle lying on its point leaves the
// rim of the point's grip visible.
void TKEL_WarpEditorOverlay::RingGrips(const TKEL_WarpTransforms& t, const TKEL_Viewport& vp,
                                       const TKEL_PointConfiguration& c) {
  for (const TKEL_WarpPoint* q : c.Points().RingPoints()) {
    Grip(t, vp, q->Position, 1, PartColour(c, *q, 0), c.Points().IsAnchor(q) ? 0 : 1);
    Grip(t, vp, q->PrevHandle, 0.75f, PartColour(c, *q, 1), 1);
    Grip(t, vp, q->NextHandle, 0.75f, PartColour(c, *q, 2), 1);
  }
}

// A non-zero program_ stands for the whole set of names, so later calls return at once. When
// linking fails nothing else has been made yet, and the next call tries again.
bool TKEL_WarpEditorOverlay::Ensure() {
  if (program_) return true;
  program_ = platform::LinkGLProgram(kOverlayVertex, kOverlayFragment);
  if (!program_) return false;
  uMatrix_ = glGetUniformLocation(program_, "worldViewProjection");
  uColour_ = glGetUniformLocation(program_, "colour");
  uTextured_ = glGetUniformLocation(program_, "textured");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glGenBuffers(1, &meshVbo_);
  glGenTextures(3, grips_);
  glGenSamplers(2, samplers_);
  // Sampler 0 is linear, sampler 1 nearest; DrawMesh picks by that index. While bound, a sampler
  // overrides the texture's own filter and wrap settings.
  for (int i = 0; i < 2; ++i) {
    const GLint filter = i == 0 ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  for (int i = 0; i < 3; ++i) {
    const QImage image = GripPicture(i);
    glBindTexture(GL_TEXTURE_2D, grips_[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    // Grip draws with no sampler bound, so these parameters take effect. They are also needed for
    // completeness: GL's default minifying filter expects mipmaps, and only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return glGetError() == GL_NO_ERROR;
}

// Names are set back to 0 after deletion, so a second call does nothing and a later Ensure builds
// everything again. Clearing overlayDrawn_ matters as well: otherwise a new, still unpainted
// overlay texture could be taken for one that is up to date.
void TKEL_WarpEditorOverlay::Free() {
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (meshVbo_) glDeleteBuffers(1, &meshVbo_);
  if (grips_[0]) glDeleteTextures(3, grips_);
  if (samplers_[0]) glDeleteSamplers(2, samplers_);
  samplers_[0] = samplers_[1] = 0;
  if (overlayFramebuffer_) glDeleteFramebuffers(1, &overlayFramebuffer_);
  if (overlayTexture_) glDeleteTextures(1, &overlayTexture_);
  overlayFramebuffer_ = overlayTexture_ = overlayWidth_ = overlayHeight_ = 0;
  overlayDrawn_.clear();
  program_ = vao_ = vbo_ = ibo_ = meshVbo_ = 0;
  grips_[0] = grips_[1] = grips_[2] = 0;
}

// Counts the GL names held at the moment: 10 after the first Ensure, 12 once the overlay's texture
// and framebuffer exist too, 0 after Free.
int32_t TKEL_WarpEditorOverlay::LiveNames() const {
  int32_t n = 0;
  for (uint32_t name : {program_, vao_, vbo_, ibo_, meshVbo_, grips_[0], grips_[1], grips_[2], samplers_[0],
                        samplers_[1], overlayTexture_, overlayFramebuffer_})
    n += name != 0;
  return n;
}

// xyz: position and two texture floats per vertex.
void TKEL_WarpEditorOverlay::Lines(const std::vector<float>& v, uint32_t mode, const float* rgba, const float* m) {
  // The attribute pointers are set again in every call because DrawMesh points the same vertex
  // array at meshVbo_. The textured uniform is left as it is: it is untextured between draws, and
  // Grip switches it around its own call. An empty v draws nothing.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glUniform4fv(uColour_, 1, rgba);
  glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, m);
  glDrawArrays(mode, 0, static_cast<GLsizei>(v.size() / 5));
}

// Draws the mesh that Draw uploaded last, meshIndices_ long, so that upload must come first. A
// texture of 0 forces the plain colour whatever the mode says, which is how the grid is drawn.
void TKEL_WarpEditorOverlay::DrawMesh(uint32_t texture, int mode, const float* rgba, const float* m, bool wireframe,
                                      bool nearest) {
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glUniform4fv(uColour_, 1, rgba);
  glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, m);
  glUniform1i(uTextured_, texture ? mode : kUntextured);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A sampler of our own: the head's picture is the renderer's texture, whose own
  // parameters its thread relies on.
  if (texture) glBindSampler(0, nearest ? samplers_[1] : samplers_[0]);
  // Polygon mode is global GL state: left at GL_LINE it would turn the filled grips into outlines.
  if (wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDrawElements(GL_TRIANGLES, meshIndices_, GL_UNSIGNED_INT, nullptr);
  if (wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The sampler must come off unit 0, or it would go on overriding the grip textures' own
  // parameters.
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUniform1i(uTextured_, kUntextured);
}

// A target of the view's size, made again when the size changes.
bool TKEL_WarpEditorOverlay::EnsureOverlayTarget(uint32_t width, uint32_t height) {
  // A view without area gets no target, and Draw then leaves the overlay out and draws the rest.
  if (width == 0 || height == 0) return false;
  if (overlayTexture_ && overlayWidth_ == width && overlayHeight_ == height) return true;
  if (!overlayTexture_) glGenTextures(1, &overlayTexture_);
  if (!overlayFramebuffer_) glGenFramebuffers(1, &overlayFramebuffer_);
  glBindTexture(GL_TEXTURE_2D, overlayTexture_);
  // No filter is set on this texture, so it can be sampled only through a sampler object, as
  // DrawMesh does. Its default minifying filter would want mipmaps that do not exist.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLint previous = 0;
  // The caller's framebuffer is bound at this point and the rest of Draw goes into it, so it has
  // to be put back.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, overlayFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, overlayTexture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  // A size of 0 after a failure keeps the early return above from matching, so the next call tries
  // again. The record of what was drawn is dropped because the new storage has undefined contents.
  overlayWidth_ = complete ? width : 0;
  overlayHeight_ = complete ? height : 0;
  overlayDrawn_.clear();
  return complete;
}

// The head's visible area and the inner points' rectangles, in the picture's pixels scaled
// to the view, into the overlay target cleared to transparent black.
void TKEL_WarpEditorOverlay::DrawOverlayTarget(const TKEL_WarpConfiguration& w, const TKEL_Viewport& vp,
                                               const TKEL_WarpEditorContent& content) {
  // A drag of the ring leaves the picture's pixels alone: drawing into a target that is
  // sampled next stalls the pipeline, so it is drawn only when what it shows changed.
  std::vector<float> shown = {static_cast<float>(vp.Width), static_cast<float>(vp.Height)};
  // Anything that changes the overlay's pixels must go into this key, or an old picture stays up.
  // With n inner points the key has 2 + 7n floats without an area and 10 + 7n with one. These
  // lengths can never coincide, as 8 is no multiple of 7, so keys of the two kinds do not compare
  // equal.
  if (content.HasArea)
    for (uint32_t x : {content.HeadViewport.X, content.HeadViewport.Y, content.HeadViewport.Width,
                       content.HeadViewport.Height, content.HeadArea.X, content.HeadArea.Y})
      shown.push_back(static_cast<float>(x));
  if (content.HasArea) shown.insert(shown.end(), {static_cast<float>(content.BackbufferWidth), static_cast<float>(content.BackbufferHeight)});
  for (const TKEL_WarpPoint& q : w.Points().InnerPoints())
    shown.insert(shown.end(), {q.LeftAncor, q.RightAncor, q.TopAncor, q.BottomAncor, q.SourcePosition.x,
                               q.SourcePosition.y, &q == w.SelectedPoint ? 1.0f : 0.0f});
  if (shown == overlayDrawn_) return;
  overlayDrawn_ = std::move(shown);
  // Framebuffer and viewport belong to the caller's target and are restored at the end; the
  // drawing that follows in Draw depends on both.
  GLint previous = 0, previousViewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glGetIntegerv(GL_VIEWPORT, previousViewport);
  glBindFramebuffer(GL_FRAMEBUFFER, overlayFramebuffer_);
  glViewport(0, 0, static_cast<GLsizei>(overlayWidth_), static_cast<GLsizei>(overlayHeight_));
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Kept premultiplied, as the mesh lays it on with one and inverse source alpha.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const float vw = static_cast<float>(vp.Width), vh = static_cast<float>(vp.Height);
  std::vector<float> v;
  float rgba[4];
  if (content.HasArea) {
    const TKEL_Viewport& r = content.HeadViewport;
    const TKEL_Viewport& o = content.HeadArea;
    const float W = static_cast<float>(content.BackbufferWidth), H = static_cast<float>(content.BackbufferHeight);
    // The coordinates are unsigned, so they are cast before subtracting: an area starting right of
    // the viewport gives a negative offset instead of wrapping around. The 0.5 aims at the pixel's
    // centre. With r.X 100, o.X 0, W 1920 and vw 960, the left edge lands at 100.5 / 1920 * 960 =
    // 50.25.
    const float rx = static_cast<float>(r.X) - static_cast<float>(o.X) + 0.5f;
    const float ry = static_cast<float>(r.Y) - static_cast<float>(o.Y) + 0.5f;
    PushClosedRect(v, rx / W * vw, ry / H * vh, (rx + static_cast<float>(r.Width)) / W * vw,
                   (ry + static_cast<float>(r.Height)) / H * vh, vw, vh);
    Colour(0x80FFFFFFu, rgba);
    Lines(v, GL_LINE_STRIP, rgba, &IdentityMatrix[0][0]);
  }
  for (const TKEL_WarpPoint& q : w.Points().InnerPoints()) {
    // Fractions from 0 to 1 are mapped to 1 .. vw - 1, so lines on the very edge still fall inside
    // the target. For vw = 800, 0 gives 1, 0.5 gives 400 and 1 gives 799.
    const float xL = (vw - 2) * q.LeftAncor + 1, xR = (vw - 2) * q.RightAncor + 1;
    const float yT = (vh - 2) * q.TopAncor + 1, yB = (vh - 2) * q.BottomAncor + 1;
    const float sx = (vw - 2) * q.SourcePosition.x + 1, sy = (vh - 2) * q.SourcePosition.y + 1;
    Colour(&q == w.SelectedPoint ? 0x808080FFu : 0x80404080u, rgba);
    v.clear();
    PushClosedRect(v, xL, yT, xR, yB, vw, vh);
    Lines(v, GL_LINE_STRIP, rgba, &IdentityMatrix[0][0]);
    v.clear();
    // Eight lines from the source point: to the four corners of the rectangle, then straight up,
    // down, left and right to its sides.
    for (const auto& [x, y] : {std::pair{xL, yT}, {xR, yT}, {xR, yB}, {xL, yB}, {sx, yT}, {sx, yB}, {xL, sy}, {xR, sy}}) {
      PushPixel(v, sx, sy, vw, vh);
      PushPixel(v, x, y, vw, vh);
    }
    Lines(v, GL_LINES, rgba, &IdentityMatrix[0][0]);
  }
  // Sets colour and alpha factors alike, ending the separate alpha blending used for the target.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

bool TKEL_WarpEditorOverlay::Draw(TKEL_WarpConfiguration& w, const TKEL_Viewport& vp, const TKEL_WarpEditorContent& content) {
  if (!Ensure()) return false;
  TKEL_WarpEditorTransforms t;
  ComputeWarpEditorTransforms(w, t);
  TMatrix4 wv, wvp, base;
  // MatrixMultiply takes the later transform first: wv applies World and then View, wvp adds the
  // projection. base leaves World out, so the grey square drawn with it stays put when World
  // changes, while the white one follows.
  MatrixMultiply(wv, t.View, t.World);
  MatrixMultiply(wvp, t.Projection, wv);
  MatrixMultiply(base, t.BaseProjection, t.View);
  Begin();
  const auto push = PushVertex;
  const TKEL_Vector3f square[5] = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  std::vector<float> v;
  for (const auto& p : square) push(v, p);
  const float white[4] = {1, 1, 1, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1}, blue[4] = {0.1f, 0.1f, 1.0f, 1},
              green[4] = {0.5f, 1.0f, 0.5f, 0.75f};
  Lines(v, GL_LINE_STRIP, grey, &base[0][0]);
  Lines(v, GL_LINE_STRIP, white, &wvp[0][0]);
  // Other values mean no highlight, and the check also guards the table index. Row 0 only fills
  // the place below edge 1. Edge 3, for example, joins square[3] and square[4], from (0.5, 0.5) to
  // (-0.5, 0.5), the top side.
  if (w.HighlightedEdge >= 1 && w.HighlightedEdge <= 4) {
    // left, right, top, bottom
    static const int kEdge[5][2] = {{0, 0}, {0, 1}, {2, 3}, {3, 4}, {1, 2}};
    v.clear();
    push(v, square[kEdge[w.HighlightedEdge][0]]);
    push(v, square[kEdge[w.HighlightedEdge][1]]);
    glLineWidth(1);
    Lines(v, GL_LINES, blue, &wvp[0][0]);
  }
  // The mesh, with each vertex's picture coordinates.
  {
    std::vector<TKEL_WarpVertex> vertices;
    std::vector<uint32_t> indices;
    w.BuildMesh(vertices, indices, true, {});
    v.clear();
    v.reserve(vertices.size() * 5);
    for (const TKEL_WarpVertex& x : vertices) v.insert(v.end(), {x.Position.x, x.Position.y, x.Position.z, x.Tex[0][0], x.Tex[0][1]});
    // The element buffer binding is recorded in the bound vertex array, so this has to come after
    // Begin. The vertices go into meshVbo_ rather than vbo_, because Lines refills vbo_ while the
    // mesh is still needed for the draws below.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    meshIndices_ = static_cast<int32_t>(indices.size());
  }
  // The first component alone decides whether the picture is drawn; at 0 it is left out even if
  // the other two are not. kOpaque ignores the picture's own alpha.
  if (content.Picture && w.ContentMaterial.Ambient[0] > 0) {
    const float* a = w.ContentMaterial.Ambient;
    const float contentColour[4] = {a[0], a[1], a[2], 1};
    DrawMesh(content.Picture, kOpaque, contentColour, &wvp[0][0], false);
  }
  if (EnsureOverlayTarget(vp.Width, vp.Height)) {
    DrawOverlayTarget(w, vp, content);
    // The texture's colours already carry their alpha. A half transparent white line is stored as
    // about 0.5 in all four channels and adds 0.5 to half of what lies below; multiplying by
    // source alpha again would leave 0.25.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Nearly one texel a pixel: nearest keeps the lines thin, at half the cost of linear
    // on a software rasteriser.
    DrawMesh(overlayTexture_, kTextured, white, &wvp[0][0], false, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (w.GridMaterial.Ambient[0] > 0) {
    const float g = w.GridMaterial.Ambient[0];
    const float gridColour[4] = {g, g, g, 1};
    DrawMesh(0, kUntextured, gridColour, &wvp[0][0], true);
  }
  v.clear();
  PushTangentLines(v, w.Points().RingPoints());
  for (const TKEL_WarpPoint& q : w.Points().InnerPoints()) {
    push(v, q.SourceMarker);
    push(v, q.DestMarker);
  }
  Lines(v, GL_LINES, green, &wvp[0][0]);
  // The selected inner point's anchors, in blue.
  const TKEL_WarpPoint* selectedInner = nullptr;
  // SelectedPoint may be null or a ring point. Comparing addresses finds it only among the inner
  // points and does not dereference it.
  for (const TKEL_WarpPoint& q : w.Points().InnerPoints())
    if (&q == w.SelectedPoint) selectedInner = &q;
  if (selectedInner) {
    const TKEL_WarpPoint& q = *selectedInner;
    v.clear();
    for (const TKEL_Vector3f* a : {&q.TopAnchorHandle, &q.LeftAnchorHandle, &q.BottomAnchorHandle, &q.RightAnchorHandle}) {
      push(v, q.SourceMarker);
      push(v, *a);
    }
    const float anchorBlue[4] = {0.5f, 0.5f, 1.0f, 0.75f};
    Lines(v, GL_LINES, anchorBlue, &wvp[0][0]);
  }
  TKEL_WarpTransforms tt;
  tt.World = t.World;
  tt.View = t.View;
  tt.Projection = t.Projection;
  auto grip = [&](const TKEL_Vector3f& at, float scale, uint32_t argb, int shape) { Grip(tt, vp, at, scale, argb, shape); };
  RingGrips(tt, vp, w);
  for (const TKEL_WarpPoint& q : w.Points().InnerPoints()) {
    grip(q.SourceMarker, 1, PartColour(w, q, 0), 2);
    grip(q.DestMarker, 1, PartColour(w, q, 3), 2);
  }
  if (selectedInner) {
    const TKEL_WarpPoint& q = *selectedInner;
    // The order left, right, top, bottom has to match parts 4 to 7, since 4 + k picks the hover
    // flag and the selection colour. The line list above is free to use another order.
    const TKEL_Vector3f* anchors[4] = {&q.LeftAnchorHandle, &q.RightAnchorHandle, &q.TopAnchorHandle, &q.BottomAnchorHandle};
    for (int k = 0; k < 4; ++k) grip(*anchors[k], 1, PartColour(w, q, 4 + k), 0);
  }
  End();
  // An error flag still pending from before the call makes this false as well.
  return glGetError() == GL_NO_ERROR;
}

void TKEL_WarpEditorOverlay::Begin() {
  glUseProgram(program_);
  glBindVertexArray(vao_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  // Everything lies in the plane z = 0 or is placed straight in clip space, so drawing order
  // decides what is on top. Culling is off because the vertex program's y flip reverses the
  // winding of triangles.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUniform1i(uTextured_, 0);
}

// Blending goes off and the bindings are cleared; the depth test and culling stay disabled.
void TKEL_WarpEditorOverlay::End() {
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

// A screen-space square of 16 pixels times scale around the point's pixel.
void TKEL_WarpEditorOverlay::Grip(const TKEL_WarpTransforms& t, const TKEL_Viewport& vp, const TKEL_Vector3f& at,
                                  float scale, uint32_t argb, int shape) {
  // A viewport without width or height counts as 1 here, which avoids a division by zero.
  const float W = static_cast<float>(std::max(1u, vp.Width)), H = static_cast<float>(std::max(1u, vp.Height));
  float x = 0, y = 0;
  ProjectWarpPoint(t, at, vp, x, y);
  const float h = 8 * scale;
  auto clip = [&](float px, float py) {
    // Turns target pixels back into clip units, taking off the viewport's origin first. The size
    // is thus fixed in pixels whatever the zoom: in a view 800 wide at X 0, a grip of scale 1 at x
    // = 400 spans 392 to 408, which is -0.02 to 0.02.
    return TKEL_Vector3f{2 * (px - static_cast<float>(vp.X)) / W - 1, 1 - 2 * (py - static_cast<float>(vp.Y)) / H, 0};
  };
  const TKEL_Vector3f a = clip(x - h, y - h), b = clip(x + h, y - h), c = clip(x - h, y + h), d = clip(x + h, y + h);
  // Top left, top right, bottom left, bottom right: the order a triangle strip needs to cover the
  // square with two triangles.
  const std::vector<float> q = {a.x, a.y, 0, 0, 0, b.x, b.y, 0, 1, 0, c.x, c.y, 0, 0, 1, d.x, d.y, 0, 1, 1};
  float rgba[4];
  Colour(argb, rgba);
  glUniform1i(uTextured_, kTextured);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, grips_[shape]);
  Lines(q, GL_TRIANGLE_STRIP, rgba, &IdentityMatrix[0][0]);
  glUniform1i(uTextured_, kUntextured);
}

bool TKEL_WarpEditorOverlay::DrawMask(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_Viewport& vp) {
  if (!Ensure()) return false;
  // This can write to the mask, as a zoom too close to 0 is corrected and stored, hence the
  // non-const parameter.
  const TKEL_EditorView view = ComputeMaskEditorView(mask, vp);
  TMatrix4 wv, wvp;
  MatrixMultiply(wv, view.Transforms.View, view.Transforms.World);
  MatrixMultiply(wvp, view.Transforms.Projection, wv);
  mask.PrepareTangents();
  Begin();
  const auto push = PushVertex;
  std::vector<float> v;
  for (const TKEL_Vector3f& p : {TKEL_Vector3f{-0.5f, 0.5f, 0}, TKEL_Vector3f{-0.5f, -0.5f, 0},
                                 TKEL_Vector3f{0.5f, -0.5f, 0}, TKEL_Vector3f{0.5f, 0.5f, 0},
                                 TKEL_Vector3f{-0.5f, 0.5f, 0}})
    push(v, p);
  const float white[4] = {1, 1, 1, 1}, green[4] = {0.5f, 1.0f, 0.5f, 0.75f};
  Lines(v, GL_LINE_STRIP, white, &wvp[0][0]);
  lastCurveVertices_ = 0;
  if (mask.LineMaterial.Ambient[0] > 0) {
    v.clear();
    // Both ends are included, so a drawn curve has 1001 vertices and lastCurveVertices_ reads
    // 1001, or 0 when the line's brightness is 0. The divisor must stay a floating-point number:
    // integer division would give 0 for all but the last step.
    for (int i = 0; i <= 1000; ++i) push(v, mask.EvaluateCurve(i / 1000.0));
    const float b = mask.LineMaterial.Ambient[0];
    const float line[4] = {b, b, b, 1};
    Lines(v, GL_LINE_STRIP, line, &wvp[0][0]);
    lastCurveVertices_ = static_cast<int32_t>(v.size() / 5);
  }
  v.clear();
  PushTangentLines(v, mask.Points().RingPoints());
  Lines(v, GL_LINES, green, &wvp[0][0]);
  // Inner points take no part in the curve: shown where they are stored.
  v.clear();
  for (const TKEL_WarpPoint& q : mask.Points().InnerPoints()) {
    // Stored positions run from 0 to 1 with y downwards, the plane from -0.5 to 0.5 with y
    // upwards: (0.25, 0.75) goes to (-0.25, -0.25). The grips below repeat this mapping and must
    // agree with it, or they would come off their lines.
    push(v, {q.SourcePosition.x - 0.5f, 0.5f - q.SourcePosition.y, 0});
    push(v, {q.Position.x - 0.5f, 0.5f - q.Position.y, 0});
  }
  if (!v.empty()) Lines(v, GL_LINES, green, &wvp[0][0]);
  for (const TKEL_WarpPoint& q : mask.Points().InnerPoints()) {
    Grip(view.Transforms, vp, {q.SourcePosition.x - 0.5f, 0.5f - q.SourcePosition.y, 0}, 1, PartColour(mask, q, 0), 2);
    Grip(view.Transforms, vp, {q.Position.x - 0.5f, 0.5f - q.Position.y, 0}, 1, PartColour(mask, q, 3), 2);
  }
  // The ring's grips come after those of the inner points, so they stay visible where the two
  // overlap.
  RingGrips(view.Transforms, vp, mask);
  End();
  return glGetError() == GL_NO_ERROR;
}
