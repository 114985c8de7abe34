// The upload of a chosen frame into a destination texture on Mesa (EGL surfaceless):
// planes converted by the shader and read back, at 1:1, clipped to the video and scaled,
// with the caller's GL state left as it was.
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <array>
#include <memory>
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
    std::array<int, 2> right;  // a pixel of the right colour
    std::array<int, 2> outside;  // a pixel the video does not cover; -1: none
  };
  const std::vector<TCase> cases = {
      {"1:1", 4, 2, false, {3, 1}, {-1, -1}},
      {"clipped to the video", 16, 16, true, {3, 1}, {8, 8}},
      {"scaled", 8, 4, false, {7, 3}, {-1, -1}},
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
      const auto l = Pixel(t, c.width, 0, 0), r = Pixel(t, c.width, c.right[0], c.right[1]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(l[size_t(k)], left.rgb[size_t(k)], 3) << c.name << " left, channel " << k;
        EXPECT_NEAR(r[size_t(k)], right.rgb[size_t(k)], 3) << c.name << " right, channel " << k;
      }
      if (c.outside[0] >= 0) EXPECT_EQ(Pixel(t, c.width, c.outside[0], c.outside[1])[0], 7) << c.name;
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

}  // namespace
