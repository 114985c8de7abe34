/*
 * Lets a test render and then check pixel bytes: the constructor builds the context and its
 * target, Clear and Draw write to the target, and Pixel reads one texel back. These three bind the
 * target's framebuffer first, so code run in between may leave another one bound. Construction can
 * stop early where EGL lacks what it needs, so Ok() has to be asked before any drawing. The GL
 * calls depend on the context still being current on the calling thread.
 */
#pragma once
// A headless OpenGL 3.3 core context on Mesa (EGL surfaceless), a framebuffer to draw
// into and read back, and a quad of the drawing's 48-byte vertices.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

class TEffectsTestGL {
 public:
  TEffectsTestGL(int width = 8, int height = 8) : width_(width), height_(height) {
    // The entry point belongs to an EGL extension, so it is looked up at run time; a null result
    // ends construction with ok_ still false.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return;
    display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) return;
    // EGL's default API is OpenGL ES; without this call the context request below would not mean
    // desktop OpenGL.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config is named because no EGL surface is ever made for this context.
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return;
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    // A context first made current without a surface starts with an empty viewport, so the size
    // must be set here. Draw does not set it again.
    glViewport(0, 0, width_, height_);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~TEffectsTestGL() {
    if (context_ != EGL_NO_CONTEXT) {
      // The names are deleted while the context is still current; after the release below these
      // calls would have no context to act on.
      glDeleteBuffers(1, &vbo_);
      glDeleteVertexArrays(1, &vao_);
      glDeleteFramebuffers(1, &fbo_);
      glDeleteTextures(1, &colour_);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
  }
  bool Ok() const { return ok_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Clear(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Draws triangles of 48-byte vertices (position, normal, three coordinate pairs).
  void Draw(const std::vector<float>& vertices) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The 4 is the size of a float in bytes: one quad is 72 floats, so 288 bytes are uploaded.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STREAM_DRAW);
    const GLsizei stride = 48;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
    // Pair i goes to attribute 2 + i at byte 24 + 8 * i, so the pairs start at bytes 24, 32 and 40
    // and end with the 48-byte vertex.
    for (int i = 0; i < 3; ++i) {
      glEnableVertexAttribArray(2 + i);
      glVertexAttribPointer(2 + i, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24 + 8 * i));
    }
    // A four-component position reads w = 1 from a three-component attribute.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 12));
    glBindVertexArray(0);
  }

  // A quad from (x0, y0) to (x1, y1) at depth z facing -z, coordinates 0..1 from the top left.
  static std::vector<float> Quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
    auto v = [&](float x, float y, float u, float t) {
      return std::array<float, 12>{x, y, z, 0, 0, -1, u, t, u, t, u, t};
    };
    const std::array<std::array<float, 12>, 6> q = {v(x0, y1, 0, 0), v(x1, y1, 1, 0), v(x0, y0, 0, 1),
                                                    v(x1, y1, 1, 0), v(x1, y0, 1, 1), v(x0, y0, 0, 1)};
    // Flattened to 6 vertices of 12 floats; Draw divides the 72 floats by 12 to get its vertex
    // count back.
    std::vector<float> out;
    for (const auto& a : q) out.insert(out.end(), a.begin(), a.end());
    return out;
  }

  // The pixel in row y (0 = top, as Direct3D's render targets count) and column x.
  std::array<int, 4> Pixel(int x, int y) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  // Needs a current context and w * h * 4 bytes in rgba, as glTexImage2D reads that many without
  // checking. The caller owns the returned name; the destructor does not delete it.
  static uint32_t MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete, so a filter without mipmaps is required; nearest also returns the texel bytes
    // unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

 private:
  int width_, height_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, colour_ = 0, vao_ = 0, vbo_ = 0;
  bool ok_ = false;
};
