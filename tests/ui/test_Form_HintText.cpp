/*
 * Checks the hint window's text shortening, timing, placement and stored shadow setting. SetHint
 * takes the text, and Tick or UpdateHint later puts it on screen, except that a hint with images
 * shows at once. Time is passed in as a millisecond count and the mouse position is set by hand,
 * so no test waits or depends on the real cursor.
 */
#include "ui/Form_HintText.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "FormTestSupport.h"
#include "foundation/Program_Log.h"

namespace {

TEST(HintShortForm, CutsAtTheFirstEmptyLineElseAfterFiveLines) {
  struct Case {
    const char* text;
    const char* shortForm;
  };
  // Eight lines are cut to five; a blank line cuts earlier, so "a, b, blank, c, d" leaves "a, b".
  // The last case shows that a blank first line does not cut, as nothing would be left to show.
  const Case cases[] = {
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8", "1\r\n2\r\n3\r\n4\r\n5"},
      {"Title\r\n\r\ndetail 1\r\ndetail 2", "Title"},
      {"Title\r\n   \r\ndetail", "Title"},  // blanks only count as empty
      {"a\r\nb\r\n\r\nc\r\nd", "a\r\nb"},
      {"one\r\ntwo", "one\r\ntwo"},  // two lines are shown whole
      {"\r\nx\r\ny\r\nz", "\r\nx\r\ny\r\nz"},
  };
  for (const Case& c : cases) EXPECT_EQ(HintShortForm(c.text), c.shortForm) << c.text;
  EXPECT_EQ(HintTextLines("a\r\nb\r\n").size(), 2u) << "a final line break opens no line";
  EXPECT_EQ(HintTextLines("").size(), 0u);
}

class HintWindowTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    ProgramStarted = true;
    // Installed before a test creates its window, so the lines logged by the constructor are
    // caught too.
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { lines_.push_back(line); });
    SetCursorPosForTests(QPoint(100, 100));
  }
  void TearDown() override {
    SetLogLineSink(previousSink_);
    FormTestBase::TearDown();
  }
  TLogLineSink previousSink_;
  std::vector<std::string> lines_;
  uint32_t now_ = 20000;
};

TEST_F(HintWindowTest, ALongHintShowsShortFirstThenFullThenHidesAfterFiveSeconds) {
  TFormHintText hint;
  EXPECT_EQ(lines_, (std::vector<std::string>{"[MOX Hint window]: Creating Hint window",
                                               "[MOX Hint window]: Creating Hint window OK"}));
  hint.SetHint("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  EXPECT_FALSE(hint.Shown()) << "left to the next periodic update";
  hint.Tick(nullptr, now_);
  ASSERT_TRUE(hint.Shown());
  EXPECT_EQ(hint.DisplayText(), "1\r\n2\r\n3\r\n4\r\n5");
  const int shortHeight = hint.height();

  // The idle loop ticks every 20 ms; the window acts on every 500 ms.
  for (uint32_t t = now_ + 20; t < now_ + 1000; t += 20) hint.Tick(nullptr, t);
  EXPECT_EQ(hint.DisplayText(), "1\r\n2\r\n3\r\n4\r\n5");
  hint.Tick(nullptr, now_ + 1000);
  EXPECT_EQ(hint.DisplayText(), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  EXPECT_GT(hint.height(), shortHeight);

  for (uint32_t t = now_ + 1020; t < now_ + 6000; t += 20) hint.Tick(nullptr, t);
  EXPECT_TRUE(hint.Shown());
  hint.Tick(nullptr, now_ + 6000);
  EXPECT_FALSE(hint.Shown()) << "five seconds after its last change";
  EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintWindowTest, TheSameTextAgainDoesNothingButWithImagesShowsAtOnce) {
  TFormHintText hint;
  hint.SetHint("Track 1");
  hint.Tick(nullptr, now_);
  ASSERT_TRUE(hint.Shown());
  hint.Tick(nullptr, now_ + 6000);
  ASSERT_FALSE(hint.Shown());
  hint.SetHint("Track 1");
  hint.Tick(nullptr, now_ + 6500);
  EXPECT_FALSE(hint.Shown()) << "the same text again is no new hint";

  THintImageList images;
  for (int i = 0; i < 3; ++i) {
    QPixmap p(16, 16);
    p.fill(Qt::red);
    images.append(p);
  }
  // Positions in the image list, in the order wanted: the third image, then the first. Two 16
  // pixel images with one more pixel each need a width of at least 34.
  const std::vector<int> indexes = {2, 0};
  hint.SetHint("Track 1", &images, &indexes);
  EXPECT_TRUE(hint.Shown()) << "shown at once, without waiting for a tick";
  EXPECT_TRUE(hint.ImagesShown());
  EXPECT_GE(hint.width(), 2 * 17);
}

TEST_F(HintWindowTest, StaysOnTheMonitorAboveTheMouseNearTheBottomRightCorner) {
  const QRect mon = QGuiApplication::primaryScreen()->geometry();
  TFormHintText hint;
  SetCursorPosForTests(QPoint(mon.right() - 5, mon.bottom() - 5));
  hint.SetHint("a rather long hint text that needs some room\r\nsecond line");
  // Passing true updates right away; the second call below comes just 10 ms later, well inside the
  // 500 ms that Tick would wait.
  hint.UpdateHint(now_, true);
  const QRect r = hint.geometry();
  EXPECT_TRUE(mon.contains(r)) << "inside the monitor";
  EXPECT_LT(r.bottom(), mon.bottom() - 5) << "above the mouse";
  // QRect's right() is the last column inside the rectangle, so equal values mean that the window
  // touches the edge without crossing it.
  EXPECT_EQ(r.right(), mon.right()) << "ends at the right edge";

  SetCursorPosForTests(QPoint(mon.left() + 10, mon.top() + 10));
  hint.SetHint("elsewhere");
  hint.UpdateHint(now_ + 10, true);
  // With room on all sides the window sits 32 pixels right of and below the mouse: 10 + 32 = 42.
  EXPECT_EQ(hint.geometry().topLeft(), QPoint(mon.left() + 42, mon.top() + 42));
}

TEST_F(HintWindowTest, NothingShowsBeforeTheStartAndTheShadowSettingIsStored) {
  ProgramStarted = false;
  TFormHintText hint;
  hint.SetHint("early");
  // Even a forced update shows nothing before the start, but the text is kept and appears with the
  // first update after it.
  hint.UpdateHint(now_, true);
  EXPECT_FALSE(hint.Shown());
  ProgramStarted = true;
  hint.UpdateHint(now_ + 1, true);
  EXPECT_TRUE(hint.Shown());
  EXPECT_EQ(hint.DisplayText(), "early");

  EXPECT_TRUE(hint.HintShadow());
  // Takes effect on this window's flags and is stored at once, so a window created afterwards
  // starts without the shadow.
  hint.SetHintShadow(false);
  EXPECT_FALSE(ReadGlobalBool("FormHintText", "HintShadow", true));
  EXPECT_TRUE(hint.windowFlags() & Qt::NoDropShadowWindowHint);
  TFormHintText next;
  EXPECT_FALSE(next.HintShadow()) << "read back at creation";
}

}  // namespace
