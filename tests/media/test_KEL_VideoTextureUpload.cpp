// The upload of a chosen frame into a destination texture on Mesa (EGL surfaceless):
// planes converted by the shader and read back, at 1:1, clipped to the video and scaled,
// weighted, replacing or added, with the caller's GL state left as it was.
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "media/KEL_VideoTextureUpload.h"
#include "platform/RenderDevice.h"

namespace {

struct TUploadYUV {
  uint8_t y, u, v;
  std::array<int, 3> rgb;
};
const TUploadYUV kUploadWhite{235, 128, 128, {255, 255, 255}};
const TUploadYUV kUploadBlack{16, 128, 128, {0, 0, 0}};
const TUploadYUV kUploadRed{81, 90, 240, {255, 0, 0}};
const TUploadYUV kUploadBlue{41, 240, 110, {0, 0, 255}};

// A 4x2 frame: the left half one colour, the right half another (a chroma sample each).
TKEL_VideoFrameBuffer TwoColourFrame(const TUploadYUV& left, const TUploadYUV& right) {
  TKEL_VideoFrameBuffer f;
  f.Width = 4;
  f.Height = 2;
  f.Planes[0] = {left.y, left.y, right.y, right.y, left.y, left.y, right.y, right.y};
  f.Planes[1] = {left.u, right.u};
  f.Planes[2] = {left.v, right.v};
  return f;
}

class VideoTextureUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = platform::CreateEGLRenderDevice();
    platform::TDeviceParams params;
    params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
    if (!platform::Succeeded(device_->Create(params, 1)) || !device_->MakeCurrent() || !device_->DrawsWithGL())
      GTEST_SKIP() << "no EGL surfaceless OpenGL 3.3 context";
    uploader_ = std::make_unique<TKEL_VideoTextureUploader>();
  }
  void TearDown() override {
    uploader_.reset();
    if (device_) device_->Release();
  }
  std::array<int, 4> Pixel(const platform::TGLName& t, int width, int x, int y) {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(device_->ReadTexture(t, rgba));
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    if (rgba.size() < i + 4) return {-1, -1, -1, -1};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  std::unique_ptr<platform::IRenderDevice> device_;
  std::unique_ptr<TKEL_VideoTextureUploader> uploader_;
};

TEST_F(VideoTextureUploadTest, TheConvertedFrameFillsTheTextureAsAskedAndTheGLStateStays) {
  struct TCase {
    const char* name;
    int width, height;
    bool clip;
    std::array<int, 2> left;   // a pixel of the left colour
    std::array<int, 2> right;  // a pixel of the right colour
    std::array<int, 2> outside;  // a pixel the video does not cover; -1: none
  };
  const std::vector<TCase> cases = {
      {"1:1", 4, 2, false, {0, 0}, {3, 1}, {-1, -1}},
      // A video smaller than its texture keeps a one-pixel border left and top.
      {"clipped to the video", 16, 16, true, {1, 1}, {4, 2}, {0, 0}},
      {"scaled", 8, 4, false, {0, 0}, {7, 3}, {-1, -1}},
  };
  const std::vector<std::pair<TUploadYUV, TUploadYUV>> colours = {{kUploadWhite, kUploadBlack},
                                                                  {kUploadRed, kUploadBlue}};
  for (const TCase& c : cases)
    for (const auto& [left, right] : colours) {
      std::vector<uint8_t> fill(size_t(c.width * c.height * 4), 7);
      const platform::TGLName t = device_->CreateTexture(c.width, c.height, fill.data());
      GLuint other = 0;
      glGenFramebuffers(1, &other);
      glBindFramebuffer(GL_FRAMEBUFFER, other);
      glViewport(1, 2, 3, 4);
      ASSERT_TRUE(uploader_->UploadFrame(TwoColourFrame(left, right), t, c.clip)) << c.name;
      GLint fbo = 0, viewport[4] = {};
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
      glGetIntegerv(GL_VIEWPORT, viewport);
      EXPECT_EQ(GLuint(fbo), other) << c.name;
      EXPECT_EQ(viewport[0] + viewport[1] + viewport[2] + viewport[3], 10) << c.name;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &other);
      const auto l = Pixel(t, c.width, c.left[0], c.left[1]), r = Pixel(t, c.width, c.right[0], c.right[1]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(l[size_t(k)], left.rgb[size_t(k)], 3) << c.name << " left, channel " << k;
        EXPECT_NEAR(r[size_t(k)], right.rgb[size_t(k)], 3) << c.name << " right, channel " << k;
      }
      if (c.outside[0] >= 0) {
        EXPECT_EQ(Pixel(t, c.width, c.outside[0], c.outside[1])[0], 7) << c.name;
        EXPECT_EQ(Pixel(t, c.width, 8, 8)[0], 7) << c.name;
      }
      device_->DeleteTexture(t);
    }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A new device (the renderer re-initialised) makes the upload build its objects anew in the
// new contexts rather than use names of the old ones.
TEST_F(VideoTextureUploadTest, ANewDeviceGenerationGetsObjectsOfItsOwn) {
  const TKEL_VideoFrameBuffer frame = TwoColourFrame(kUploadRed, kUploadBlue);
  platform::TGLName t = device_->CreateTexture(4, 2, nullptr);
  ASSERT_TRUE(uploader_->UploadFrame(frame, t, false));
  device_->Release();
  platform::TDeviceParams params;
  params.BackBufferWidth = params.BackBufferHeight = params.TargetWidth = params.TargetHeight = 16;
  ASSERT_TRUE(platform::Succeeded(device_->Create(params, 2)));
  ASSERT_TRUE(device_->MakeCurrent());
  t = device_->CreateTexture(4, 2, nullptr);
  ASSERT_TRUE(uploader_->UploadFrame(frame, t, false));
  const auto p = Pixel(t, 4, 0, 0);
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[2], 0, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The render thread draws what another thread stored and drew before (a frame-exact host
// draws on its caller's thread, the loop on its own): each context gets its own vertex array
// and framebuffer, which contexts do not share, and the draws leave no GL error behind.
TEST_F(VideoTextureUploadTest, AFrameStoredOnOneThreadIsDrawnScaledAndStoredOnAnother) {
  const TKEL_VideoFrameBuffer frame = TwoColourFrame(kUploadRed, kUploadBlue);
  const platform::TGLName first = device_->CreateTexture(8, 4, nullptr);
  ASSERT_TRUE(uploader_->StoreFrame(frame, 0, first.Generation));
  ASSERT_TRUE(uploader_->DrawStored(0, {first, false, false}, TKEL_VideoDraw{}));
  ASSERT_TRUE(uploader_->UploadFrame(frame, first, false));
  std::array<int, 4> stored{}, scaled{}, restored{};
  bool drawn = false;
  GLenum error = GL_NO_ERROR;
  std::thread render([&] {
    if (!device_->MakeCurrent()) return;
    const platform::TGLName a = device_->CreateTexture(8, 4, nullptr), b = device_->CreateTexture(8, 4, nullptr);
    drawn = uploader_->DrawStored(0, {a, false, false}, TKEL_VideoDraw{0.5, true}) &&
            uploader_->UploadFrame(frame, b, false) && uploader_->StoreFrame(frame, 1, a.Generation) &&
            uploader_->DrawStored(1, {a, false, false}, TKEL_VideoDraw{});
    error = glGetError();
    stored = Pixel(a, 8, 0, 0);
    scaled = Pixel(b, 8, 7, 3);
    device_->DeleteTexture(a);
    device_->DeleteTexture(b);
    device_->ReleaseCurrent();
  });
  render.join();
  EXPECT_TRUE(drawn);
  EXPECT_EQ(error, GLenum(GL_NO_ERROR));
  EXPECT_NEAR(stored[0], 255, 3);
  EXPECT_NEAR(stored[2], 0, 3);
  EXPECT_NEAR(scaled[0], 0, 3);
  EXPECT_NEAR(scaled[2], 255, 3);
  // And the first thread's objects still serve it.
  ASSERT_TRUE(uploader_->DrawStored(0, {first, false, false}, TKEL_VideoDraw{}));
  restored = Pixel(first, 8, 7, 3);
  EXPECT_NEAR(restored[2], 255, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  device_->DeleteTexture(first);
}

// Weighted draws: opaque replaces the texture with the frame times its weight, otherwise
// the frame times its weight is added, so two frames at 0.25 and 0.75 read back as their
// weighted sum; weight 0 only clears, and only when opaque or asked to clear.
TEST_F(VideoTextureUploadTest, WeightedDrawsReplaceOrAddAndWeightZeroClears) {
  struct TDraw {
    TUploadYUV colour;
    TKEL_VideoDraw draw;
  };
  struct TCase {
    const char* name;
    std::vector<TDraw> draws;
    std::array<int, 4> rgba;  // over a texture filled with 200
  };
  auto d = [](double alpha, bool opaque, bool clear = false, uint32_t colour = 0) {
    return TKEL_VideoDraw{alpha, opaque, clear, colour};
  };
  const std::vector<TCase> cases = {
      {"two frames blend", {{kUploadRed, d(0.25, true)}, {kUploadBlue, d(0.75, false)}}, {64, 0, 191, 255}},
      {"opaque at one half halves", {{kUploadWhite, d(0.5, true)}}, {128, 128, 128, 128}},
      {"adding at one half", {{kUploadRed, d(0.5, false)}}, {255, 200, 200, 255}},
      {"weight 1 replaces, opaque or not", {{kUploadRed, d(1.0, false)}}, {255, 0, 0, 255}},
      {"weight 0 with clear clears", {{kUploadWhite, d(0, false, true, 0x00000001)}}, {0, 0, 1, 0}},
      {"weight 0 opaque clears", {{kUploadWhite, d(0, true, false, 0xFF102030)}}, {0x10, 0x20, 0x30, 255}},
      {"weight 0 adding leaves it", {{kUploadWhite, d(0, false)}}, {200, 200, 200, 200}},
      {"clear, then add", {{kUploadBlue, d(0.5, false, true)}}, {0, 0, 128, 128}},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> fill(4 * 2 * 4, 200);
    const platform::TGLName t = device_->CreateTexture(4, 2, fill.data());
    for (const TDraw& draw : c.draws)
      ASSERT_TRUE(uploader_->UploadFrame(TwoColourFrame(draw.colour, draw.colour), {t, false, false}, draw.draw))
          << c.name;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 1}}) {
      const auto p = Pixel(t, 4, x, y);
      for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c.rgba[k], 2) << c.name << " channel " << k;
    }
    device_->DeleteTexture(t);
  }
  GLboolean blend = GL_TRUE;
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_FALSE(blend);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A frame that replaces its rectangle whole at its size goes up converted as it is; a clear
// asked for with it still clears what the video does not cover.
TEST_F(VideoTextureUploadTest, AWholeFrameAtItsSizeReplacesItsRectangleAndTheClearTheRest) {
  std::vector<uint8_t> fill(16 * 16 * 4, 7);
  const platform::TGLName t = device_->CreateTexture(16, 16, fill.data());
  ASSERT_TRUE(uploader_->UploadFrame(TwoColourFrame(kUploadRed, kUploadBlue), {t, true, false},
                                     TKEL_VideoDraw{1.0, true, true, 0xFF102030}));
  const auto red = Pixel(t, 16, 1, 1), blue = Pixel(t, 16, 4, 2), outside = Pixel(t, 16, 8, 8);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(red[k], kUploadRed.rgb[k], 3) << k;
    EXPECT_NEAR(blue[k], kUploadBlue.rgb[k], 3) << k;
  }
  EXPECT_EQ(red[3], 255);
  EXPECT_EQ(outside, (std::array<int, 4>{0x10, 0x20, 0x30, 0xFF}));
  device_->DeleteTexture(t);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Where in its texture a destination's video goes.
TEST(VideoDestRectTest, TheRectangleFollowsClipToVideoAndHowTheTextureCame) {
  struct TCase {
    const char* name;
    bool clip, added;
    TRect video;
    TRect expected;  // on a 1024 x 1024 texture
  };
  const std::vector<TCase> cases = {
      {"smaller video: a one-pixel border", true, false, {0, 0, 640, 480}, {1, 1, 641, 481}},
      {"as wide as the texture: no border", true, false, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {"wider than the texture: limited", true, false, {0, 0, 2000, 500}, {0, 0, 1024, 500}},
      {"one pixel short: no border", true, false, {0, 0, 1023, 500}, {0, 0, 1023, 500}},
      {"unknown video: the whole texture", true, false, {0, 0, 0, 0}, {0, 0, 1024, 1024}},
      {"not clipped: the whole texture", false, false, {0, 0, 640, 480}, {0, 0, 1024, 1024}},
      {"not clipped, as wide and less high", false, false, {0, 0, 1024, 500}, {0, 0, 1024, 500}},
      {"not clipped, as high and less wide", false, false, {0, 0, 700, 1024}, {0, 0, 700, 1024}},
      {"added, smaller video: a border", true, true, {0, 0, 640, 480}, {1, 1, 641, 481}},
      {"added, as wide: the whole texture", true, true, {0, 0, 1024, 768}, {0, 0, 1024, 1024}},
      {"added, not clipped", false, true, {0, 0, 1024, 500}, {0, 0, 1024, 1024}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VideoDestRect({platform::TGLName{1, 1}, c.clip, c.added}, c.video, 1024, 1024), c.expected) << c.name;
}

}  // namespace
