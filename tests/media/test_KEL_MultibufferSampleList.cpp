// The multi-buffer fed by hand: where frames are found, what a full buffer reuses, what a
// trim frees, and what happens when memory runs short.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "media/KEL_MultibufferSampleList.h"

namespace {

constexpr int64_t kMbMs = 10000;
constexpr int64_t kMbFrame = 40 * kMbMs;

// A 4x2 frame at ms whose luma is value.
TKEL_MultibufferSampleList::TBuffer MbFrame(int64_t ms, uint8_t value = 1) {
  auto b = std::make_unique<TKEL_VideoFrameBuffer>();
  b->Start = ms * kMbMs;
  b->Stop = b->Start + kMbFrame;
  b->Width = 4;
  b->Height = 2;
  b->Planes[0].assign(8, value);
  b->Planes[1].assign(2, 128);
  b->Planes[2].assign(2, 128);
  return b;
}

std::vector<int64_t> MbTimes(TKEL_MultibufferSampleList& list) {
  std::vector<int64_t> t;
  for (int32_t i = 0; i < list.Count(); ++i) t.push_back(list.TimeAt(i) / kMbMs);
  return t;
}

void MbAdd(TKEL_MultibufferSampleList& list, std::initializer_list<int64_t> ms, bool forward = true) {
  for (int64_t m : ms) {
    auto b = MbFrame(m);
    ASSERT_TRUE(list.AddSample(b, forward)) << m;
  }
}

TEST(MultibufferTest, FindsTheFrameOfATimeWithinHalfAFrame) {
  TKEL_MultibufferSampleList list;
  list.SetFrameDuration(kMbFrame);
  MbAdd(list, {0, 40, 80, 120});
  EXPECT_EQ(MbTimes(list), (std::vector<int64_t>{120, 80, 40, 0}));  // newest first
  struct Case {
    bool exact;
    int64_t ms;
    bool found;
    int64_t at;  // ms of the frame found
  };
  const Case cases[] = {
      {true, 80, true, 80},   {true, 95, true, 80},    {true, 65, true, 80},  // either side of it
      {true, 100, false, 0},  {false, 100, true, 80},  {false, 500, true, 120},
      {false, -10, false, 0}, {true, 0, true, 0},
  };
  for (const Case& c : cases) {
    int32_t index = -1;
    const bool found = list.FindOrInsert(c.exact, false, nullptr, index, false, c.ms * kMbMs);
    EXPECT_EQ(found, c.found) << c.ms;
    if (found) {
      EXPECT_EQ(list.TimeAt(index) / kMbMs, c.at) << c.ms;
    }
    // A hint anywhere gives the same answer.
    for (int32_t hint = 0; hint < 4 && found; ++hint) {
      int32_t i = hint;
      ASSERT_TRUE(list.FindOrInsert(c.exact, false, nullptr, i, false, c.ms * kMbMs));
      EXPECT_EQ(list.TimeAt(i) / kMbMs, c.at) << c.ms << " hint " << hint;
    }
  }
}

TEST(MultibufferTest, AFrameEntersByExchangingBuffersAndIsNotStoredTwice) {
  TKEL_MultibufferSampleList list;
  list.SetFrameDuration(kMbFrame);
  auto b = MbFrame(40, 7);
  const uint8_t* pixels = b->Planes[0].data();
  ASSERT_TRUE(list.AddSample(b, true));
  ASSERT_TRUE(b);
  EXPECT_NE(b->Planes[0].data(), pixels);  // the decoder got another buffer back
  TKEL_VideoFrameBuffer shown;
  ASSERT_TRUE(list.CopyFrameAt(40 * kMbMs, true, shown));
  EXPECT_EQ(shown.Planes[0][0], 7);
  for (int64_t near : {40, 55, 25}) {
    auto again = MbFrame(near, 9);
    EXPECT_FALSE(list.AddSample(again, true)) << near;
    EXPECT_EQ(again->Planes[0][0], 9);  // not taken: it stays the caller's
  }
  EXPECT_EQ(list.Count(), 1);
}

TEST(MultibufferTest, AFullBufferReusesTheFrameTheWriterLeft) {
  struct Case {
    const char* name;
    std::initializer_list<int64_t> first;
    int64_t fifth;
    bool forward;
    std::vector<int64_t> left;
    int64_t read = INT64_MIN;  // ms of the frame the render read before the fifth came
    bool firstForward = true;
  };
  const Case cases[] = {
      {"forward: the oldest", {0, 40, 80, 120}, 160, true, {160, 120, 80, 40}},
      // Written at the old end: the oldest lies by the writer, so the newest goes.
      {"forward, writer at the old end", {120, 80, 40, 0}, 160, true, {160, 80, 40, 0}},
      {"backward: the newest", {120, 80, 40, 0}, -40, false, {80, 40, 0, -40}, INT64_MIN, false},
      // Filled forward, then played backward down to 40: the writer's last frame is the
      // newest, but the oldest is the frame the play shows next, so the newest goes.
      {"backward after a forward fill, read by the oldest", {0, 40, 80, 120, 160, 200}, -40, false,
       {160, 120, 80, 40, 0, -40}, 40},
      {"backward after a forward fill, read far from the oldest", {0, 40, 80, 120, 160, 200}, -40, false,
       {200, 160, 120, 80, 40, -40}, 160},
  };
  for (const Case& c : cases) {
    TKEL_MultibufferSampleList list;
    list.SetFrameDuration(kMbFrame);
    list.SetCapacity(int32_t(c.first.size()));
    MbAdd(list, c.first, c.firstForward);
    if (c.read != INT64_MIN) {
      TKEL_VideoFrameBuffer shown;
      ASSERT_TRUE(list.CopyFrameAt(c.read * kMbMs, c.forward, shown)) << c.name;
      ASSERT_EQ(shown.Start, c.read * kMbMs) << c.name;
    }
    const int32_t created = list.FramesCreated();
    auto b = MbFrame(c.fifth);
    ASSERT_TRUE(list.AddSample(b, c.forward)) << c.name;
    EXPECT_EQ(MbTimes(list), c.left) << c.name;
    EXPECT_EQ(list.FramesCreated(), created) << c.name;  // no new buffer
  }
}

TEST(MultibufferTest, TrimFreesTheHalfThePlayLeftAndTheFreeSlots) {
  struct Case {
    const char* name;
    int64_t readMs;  // where the render last looked
    std::vector<int64_t> left;
  };
  // Twenty frames 0..760 ms, written forward (write index 0, the newest).
  const Case cases[] = {
      // Behind the read lie fewer than two frames: nothing held goes.
      {"forward, read near the old end", 40, {760, 720, 680, 640, 600, 560, 520, 480, 440, 400, 360, 320, 280, 240, 200, 160, 120, 80, 40, 0}},
      {"forward, read in the middle", 600, {760, 720, 680, 640, 600, 560, 520, 480, 440, 400}},
  };
  for (const Case& c : cases) {
    TKEL_MultibufferSampleList list;
    list.SetFrameDuration(kMbFrame);
    for (int64_t ms = 0; ms < 800; ms += 40) MbAdd(list, {ms});
    list.ReleaseFrom(10000 * kMbMs);  // nothing
    TKEL_VideoFrameBuffer shown;
    list.CopyFrameAt(c.readMs * kMbMs, true, shown);
    const int64_t bytes = list.BufferBytes();
    const int64_t freed = list.Trim();
    EXPECT_EQ(MbTimes(list), c.left) << c.name;
    EXPECT_EQ(freed, bytes - list.BufferBytes()) << c.name;
    EXPECT_EQ(list.Capacity(), list.Count()) << c.name;
  }
  {
    // Frames written after the render looked: the read stays on its frame, so only frames
    // behind it go.
    TKEL_MultibufferSampleList list;
    list.SetFrameDuration(kMbFrame);
    for (int64_t ms = 0; ms <= 400; ms += 40) MbAdd(list, {ms});
    TKEL_VideoFrameBuffer shown;
    list.CopyFrameAt(200 * kMbMs, true, shown);
    for (int64_t ms = 440; ms < 800; ms += 40) MbAdd(list, {ms});
    list.Trim();
    EXPECT_EQ(MbTimes(list), (std::vector<int64_t>{760, 720, 680, 640, 600, 560, 520, 480, 440, 400, 360, 320, 280,
                                                   240, 200, 160}));
  }
  // Frames released after a seek become free slots, and a trim frees them.
  TKEL_MultibufferSampleList list;
  list.SetFrameDuration(kMbFrame);
  MbAdd(list, {0, 40, 80, 120});
  list.ReleaseFrom(80 * kMbMs);
  EXPECT_EQ(MbTimes(list), (std::vector<int64_t>{40, 0}));
  const int64_t before = list.BufferBytes();
  EXPECT_GT(list.Trim(), 0);
  EXPECT_EQ(list.BufferBytes(), before / 2);
  EXPECT_EQ(list.Capacity(), TKEL_MultibufferSampleList::kInitialCapacity);  // few frames: no shrink
}

TEST(MultibufferTest, ShortMemoryShrinksTheCapacityToTheFramesHeld) {
  std::atomic<bool> short_{false};
  std::atomic<int> trims{0};
  TKEL_MultibufferSampleList::TEnvironment env;
  env.AvailableMemory = [&](int64_t& available) {
    available = short_.load() ? 100LL << 20 : 4LL << 30;
    return true;
  };
  env.TrimAllLists = [&] {
    ++trims;
    return int64_t(0);
  };
  TKEL_MultibufferSampleList list(env);
  list.SetFrameDuration(kMbFrame);
  MbAdd(list, {0, 40});
  short_ = true;
  // Two frames held (no more than 3): the pool is asked to trim first; nothing freed, so
  // the capacity becomes the frames held and a frame is reused (both lie by the writer).
  auto b = MbFrame(80);
  EXPECT_TRUE(list.AddSample(b, true));
  EXPECT_EQ(trims.load(), 1);
  EXPECT_EQ(list.Capacity(), 2);
  EXPECT_EQ(list.SmallestCapacity(), 2);
  EXPECT_EQ(MbTimes(list), (std::vector<int64_t>{80, 0}));
  // With nothing held and no memory, a frame is not stored and stays the caller's.
  list.Reset(true);
  list.SetCapacity(300);
  auto c = MbFrame(0, 5);
  EXPECT_FALSE(list.AddSample(c, true));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Planes[0][0], 5);
  EXPECT_EQ(list.Capacity(), 0);
}

}  // namespace
