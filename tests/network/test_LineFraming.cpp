/*
 * Feeds a line framer with simulated socket reads and checks which command texts come out. Until a
 * connection has sent its first line end, each read counts as one whole text; after that an
 * unfinished line waits for a later read or for Flush at the close. Datagrams go through a static
 * split that carries nothing over from one call to the next.
 */
#include "network/LineFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TTexts = std::vector<std::string>;

// The framer keeps its state across the reads and across calls. The count in dropped is added to,
// not set, so the caller has to zero it first.
TTexts FeedAll(TLineFramer& framer, const std::vector<std::string>& reads, size_t* dropped = nullptr) {
  TTexts texts;
  for (const std::string& read : reads) {
    auto r = framer.Feed(read);
    texts.insert(texts.end(), r.Texts.begin(), r.Texts.end());
    if (dropped) *dropped += r.DroppedLines;
  }
  return texts;
}

struct TFramingCase {
  const char* name;
  std::vector<std::string> reads;
  TTexts texts;
};

TEST(LineFraming, ReadsBecomeTextsByTheConnectionsLineEnds) {
  const TFramingCase cases[] = {
      {"bare command, never a line end: each read is one text", {".STOP", ".START"}, {".STOP", ".START"}},
      {"after a line end, a line in two parts runs once, whole", {".PAUSE\n", ".STA", "RT\r\n"}, {".PAUSE", ".START"}},
      {"two lines in one packet run twice", {".START\r\n.STOP\r\n"}, {".START", ".STOP"}},
      {"after a line end an unfinished line waits", {".PAUSE\n", ".ST"}, {".PAUSE"}},
      {"lone CR, lone LF and blank lines", {".A\r.B\n\n\r\n.C\r\n"}, {".A", ".B", ".C"}},
      {"blanks inside a line stay", {".GOTO_CONTROLCOMMAND_ID=12 .START\n"}, {".GOTO_CONTROLCOMMAND_ID=12 .START"}},
  };
  for (const TFramingCase& c : cases) {
    // A new framer for each case, because a line end seen earlier changes how later reads are
    // taken.
    TLineFramer framer;
    EXPECT_EQ(FeedAll(framer, c.reads), c.texts) << c.name;
  }
}

TEST(LineFraming, TheCloseHandsOnAnUnfinishedLine) {
  TLineFramer framer;
  EXPECT_EQ(FeedAll(framer, {".A\n", ".B"}), TTexts{".A"});
  EXPECT_EQ(framer.Flush().Texts, TTexts{".B"});
  // The first Flush took the rest out, so the same line cannot run twice.
  EXPECT_TRUE(framer.Flush().Texts.empty());
}

TEST(LineFraming, AnOverlongLineIsDroppedAndTheNextRuns) {
  TLineFramer framer;
  size_t dropped = 0;
  // This line end makes the framer wait for line ends; without it each 64 KiB read would be a text
  // of its own.
  std::vector<std::string> reads = {".STOP\n"};
  for (int i = 0; i < 16; ++i) reads.push_back(std::string(64 * 1024, 'A'));  // 1 MiB, unended
  reads.push_back("AAA\n.START\n");
  EXPECT_EQ(FeedAll(framer, reads, &dropped), (TTexts{".STOP", ".START"}));
  // Sixteen reads and the AAA tail belong to one line, so one drop is counted.
  EXPECT_EQ(dropped, 1u);
  EXPECT_LE(framer.PendingBytes(), TLineFramer::MaxLineBytes);
  // Before any line end an over-long read is dropped too.
  TLineFramer fresh;
  dropped = 0;
  EXPECT_TRUE(FeedAll(fresh, {std::string(TLineFramer::MaxLineBytes + 1, 'B')}, &dropped).empty());
  EXPECT_EQ(dropped, 1u);
}

TEST(LineFraming, DatagramsAreSplitAlone) {
  auto r = TLineFramer::SplitDatagram(".START\r\n.STOP");
  EXPECT_EQ(r.Texts, (TTexts{".START", ".STOP"}));
  EXPECT_EQ(TLineFramer::SplitDatagram(".PAUSE").Texts, TTexts{".PAUSE"});
  EXPECT_TRUE(TLineFramer::SplitDatagram("\r\n").Texts.empty());
}

}  // namespace
