// The frame capture for an outside process: its setting, which frames it takes, the files.
#include <gtest/gtest.h>

#include <QImage>

#include "renderer/KEL_FrameCapture.h"
#include "tests/support/TempEnvironment.h"

namespace {

// The tests follow a capture from its setting, through the choice of frames by show time, to the
// PNG files read back from a temporary folder. A setting is a folder, a semicolon and either a
// list of times or an interval. Zero is a valid time but not a valid interval, and anything
// malformed gives a null pointer.
TEST(FrameCapture, SettingsOutsideTheFormTakeNoFrames) {
  TTempEnvironment env;
  const std::string folder = (env.Root() / "frames").string();
  struct {
    std::string value;
    bool valid;
  } cases[] = {
      {folder + ";2000,500", true},  {folder + ";every=250", true}, {folder + ";0", true},
      {"", false},                   {folder, false},               {";100", false},
      {folder + ";", false},         {folder + ";1,,2", false},     {folder + ";-5", false},
      {folder + ";every=0", false},  {folder + ";every=x", false},  {folder + ";1.5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TKEL_FrameCapture::FromSetting(c.value) != nullptr, c.valid) << c.value;
}

// The first frame at or after each wanted time; a frame past several takes them all once,
// and going back in show time takes nothing again.
TEST(FrameCapture, TakesTheFirstFrameAtOrAfterEachWantedTime) {
  TTempEnvironment env;
  struct {
    std::vector<int64_t> times;
    int64_t every;
    std::vector<int64_t> frames;
    std::vector<bool> due;
  } cases[] = {
      {{500, 2000}, 0, {0, 480, 520, 560, 1990, 2100, 0, 2200}, {false, false, true, false, false, true, false, false}},
      {{0}, 0, {0, 0}, {true, false}},
      {{100, 200, 300}, 0, {350, 400}, {true, false}},
      {{}, 250, {0, 240, 260, 300, 760, 990, 1000}, {false, false, true, false, true, false, true}},
  };
  for (const auto& c : cases) {
    // A new capture per case, since Due remembers what it has taken. With an interval of 250,
    // frame 0 is not due, 260 takes 250, 760 takes 500 and 750 together, and 1000 is next.
    TKEL_FrameCapture capture(env.Root(), c.times, c.every);
    for (size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(capture.Due(c.frames[i]), c.due[i]) << "every " << c.every << ", frame " << i;
  }
}

TEST(FrameCapture, WritesEachHeadAsAPngNamedByShowTimeAndHead) {
  TTempEnvironment env;
  TKEL_FrameCapture capture(env.Root(), {0}, 0);
  for (int32_t h = 0; h < 2; ++h) {
    TKEL_CapturedHead head{1234, h, 3, 2, {}};
    // Red rises by 40 per pixel and green depends on the head, so swapped pixels or heads would
    // show.
    for (int i = 0; i < 6; ++i) head.Rgba.insert(head.Rgba.end(), {uint8_t(i * 40), uint8_t(h * 200), 7, 255});
    capture.Hand(std::move(head));
  }
  // The files are read only after Flush, which completes the writing of what was handed over.
  capture.Flush();
  for (int32_t h = 0; h < 2; ++h) {
    const std::filesystem::path file = TKEL_FrameCapture::FileName(env.Root(), 1234, h);
    EXPECT_EQ(file.filename().string(), "frame_0001234_head" + std::to_string(h) + ".png");
    const QImage read(QString::fromStdString(file.string()));
    ASSERT_EQ(read.size(), QSize(3, 2)) << h;
    EXPECT_EQ(read.pixel(2, 1), qRgb(200, h * 200, 7)) << h;  // the last pixel: rows top-down
  }
}

}  // namespace
