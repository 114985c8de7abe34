/*
 * Exercises the text protocol from the bottom up: cutting messages out of a buffer, the receive
 * loop over split reads, the parsing and formatting of fields, and some connection manager
 * helpers. A message starts with ^ and a name; one with a value ends with the terminator, a bare
 * one at the next ^ or the end of the buffer. Whatever is incomplete must stay in the buffer for
 * the next read.
 */
#include "network/moxnet/MOX_LAN_Protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"

using namespace moxnet;

namespace {

const std::string T = kTerminator;

// What the server's receive loop takes from a run of reads, and what it keeps.
struct TLoopRun {
  std::vector<std::string> taken;
  std::string left;
};

// The rest of one read stays in run.left and the next read is appended to it, as with a socket
// that delivers a message in pieces.
TLoopRun RunReads(const std::vector<std::string>& reads) {
  TLoopRun run;
  for (const auto& read : reads) {
    run.left += read;
    RunReceiveLoop(run.left, kClientToServerMessages, [&](const std::string& name, const std::string& payload) {
      run.taken.push_back(name + "|" + payload);
    });
  }
  return run;
}

TEST(MoxNetProtocol, TerminatorIsTheRawBytesNotUtf8) {
  ASSERT_EQ(T.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(T[0]), 0xB0);
  EXPECT_EQ(T.substr(1, 2), "||");
  EXPECT_EQ(static_cast<unsigned char>(T[3]), 0xB0);
  EXPECT_EQ(MakeMessage("^SendStatus=", "3"), "^SendStatus=3" + T);
  // The UTF-8 degree sign (C2 B0) does not end a message.
  std::string buffer = "^SendClientName=A\xC2\xB0||\xC2\xB0";
  std::string payload;
  // The bytes after the A are C2 B0 7C 7C C2 B0: a C2 stands where the closing B0 would have to
  // follow the bars, so no terminator is found.
  EXPECT_FALSE(TakeMessage("^SendClientName=", buffer, true, payload));
}

TEST(MoxNetProtocol, TakeMessageForms) {
  std::string payload;
  std::string buffer = "^SendStatus=3" + T + "^SendPlayPosition=1000" + T;
  // The third argument tells whether the message ends with the terminator. The name has to stand
  // at the front of the buffer, which is why stray text is skipped first further down.
  ASSERT_TRUE(TakeMessage("^SendStatus=", buffer, true, payload));
  EXPECT_EQ(payload, "3");
  ASSERT_TRUE(TakeMessage("^SendPlayPosition=", buffer, true, payload));
  EXPECT_EQ(payload, "1000");
  EXPECT_TRUE(buffer.empty());

  buffer = "xy^ReloadObjects";
  SkipToMessageStart(buffer);
  ASSERT_TRUE(TakeMessage("^ReloadObjects", buffer, false, payload));
  EXPECT_TRUE(buffer.empty());

  buffer = "^RequestProjectName^RequestCompleteStatus";
  ASSERT_TRUE(TakeMessage("^RequestProjectName", buffer, false, payload));
  EXPECT_EQ(buffer, "^RequestCompleteStatus");
  // Text between a bare name and the next ^ is handed over as payload and does not spoil the
  // message behind it.
  buffer = "^RequestProjectNamejunk^X";
  ASSERT_TRUE(TakeMessage("^RequestProjectName", buffer, false, payload));
  EXPECT_EQ(payload, "junk");
  EXPECT_EQ(buffer, "^X");

  // Without any ^ the skip leaves the buffer alone.
  buffer = "no start";
  SkipToMessageStart(buffer);
  EXPECT_EQ(buffer, "no start");
}

TEST(MoxNetProtocol, ServerReceiveLoopKeepsSplitKnownMessagesAndDropsUnknownOnes) {
  struct TCase {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> taken;
    std::string left;
  };
  // "^Request" alone must be kept, since more bytes can still complete a known name, whereas
  // "^Bogus=1" can match none and is dropped.
  const std::vector<TCase> cases = {
      {"name and screen state in one read",
       {"^SendClientName=PC-7" + T + "^SendScreenReady=-1" + T},
       {"^SendClientName=|PC-7", "^SendScreenReady=|-1"},
       ""},
      {"two bare messages back to back",
       {"^RequestProjectName^RequestCompleteStatus"},
       {"^RequestProjectName|", "^RequestCompleteStatus|"},
       ""},
      {"a file request whose terminator comes later",
       {"^RequestFile=C:\\Show\\a.avi", T},
       {"^RequestFile=|C:\\Show\\a.avi"},
       ""},
      {"a name split inside itself", {"^Request", "CompleteStatus"}, {"^RequestCompleteStatus|"}, ""},
      {"the terminator split", {"^SendScreenReady=0\xB0|", "|\xB0"}, {"^SendScreenReady=|0"}, ""},
      {"an unknown message is dropped, the next one taken",
       {"^Bogus=1" + T + "^SendScreenReady=0" + T},
       {"^SendScreenReady=|0"},
       ""},
      {"stray text in front", {"zz^ReceivedStringFileInPlaceOK"}, {"^ReceivedStringFileInPlaceOK|"}, ""},
  };
  for (const auto& c : cases) {
    const TLoopRun run = RunReads(c.reads);
    EXPECT_EQ(run.taken, c.taken) << c.what;
    EXPECT_EQ(run.left, c.left) << c.what;
  }
}

TEST(MoxNetProtocol, ReceiveBufferTakesAMessageFedByteByByteAndLetsAHandlerFeedItAgain) {
  TReceiveBuffer buffer;
  std::vector<std::string> taken;
  const TMessageHandler record = [&](const std::string& name, const std::string& payload) {
    taken.push_back(name + "|" + payload);
  };
  // The stray "zz" and the final "x" must both be gone at the end: the loop discards text that
  // cannot start a message.
  for (const char c : "zz^SendClientName=PC-7" + T + "x") {
    buffer += std::string_view(&c, 1);
    RunReceiveLoop(buffer, kClientToServerMessages, record);
  }
  EXPECT_EQ(taken, std::vector<std::string>{"^SendClientName=|PC-7"});
  EXPECT_TRUE(buffer.empty());

  // A handler whose nested event loop brings the next read: the order holds.
  taken.clear();
  buffer += "^RequestProjectName^SendScreenReady=1" + T;
  // The inner loop runs while the outer one is still inside its handler. It finds
  // ^SendScreenReady=1 still waiting, takes it before the newly added ^SendClientName=B, and
  // leaves the outer loop only the unfinished name.
  RunReceiveLoop(buffer, kClientToServerMessages, [&](const std::string& name, const std::string& payload) {
    record(name, payload);
    if (name != "^RequestProjectName") return;
    buffer += "^SendClientName=B" + T + "^SendScreenRe";
    RunReceiveLoop(buffer, kClientToServerMessages, record);
  });
  EXPECT_EQ(taken, (std::vector<std::string>{"^RequestProjectName|", "^SendScreenReady=|1", "^SendClientName=|B"}));
  EXPECT_EQ(std::string(buffer.View()), "^SendScreenRe");
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
}

TEST(MoxNetProtocol, FieldsNumbersAndTexts) {
  std::string text = "a;b", field;
  SplitFirstField(text, ';', field);
  EXPECT_EQ(std::make_pair(field, text), std::make_pair(std::string("a"), std::string("b")));
  // With no separator the field gets the whole text and the text stays as it was, so a caller
  // cannot wait for it to become empty.
  text = "a";
  SplitFirstField(text, ';', field);
  EXPECT_EQ(std::make_pair(field, text), std::make_pair(std::string("a"), std::string("a")));
  text = ";b";
  SplitFirstField(text, ';', field);
  EXPECT_EQ(std::make_pair(field, text), std::make_pair(std::string(""), std::string("b")));

  // Any of -1, 7 or "True" counts as true; "yes" is refused through the return value.
  bool b = false;
  EXPECT_TRUE(ParseBool("-1", b) && b);
  EXPECT_TRUE(ParseBool("0", b) && !b);
  EXPECT_TRUE(ParseBool("True", b) && b);
  EXPECT_TRUE(ParseBool("7", b) && b);
  EXPECT_FALSE(ParseBool("yes", b));

  int64_t v = 0;
  // 5000000000 does not fit into 32 bits.
  EXPECT_TRUE(ParseInt64("5000000000", v));
  EXPECT_EQ(v, 5000000000LL);
  EXPECT_FALSE(ParseInt64("12x", v));
  EXPECT_FALSE(ParseInt64("", v));

  EXPECT_EQ(RateText(1.0), "1.0");
  EXPECT_EQ(RateText(0.9975), "0.9975");
  EXPECT_EQ(RateText(2.0), "2.0");

  // tm_mon counts from 0, so 2 is March. With tm_isdst at -1 mktime works out daylight saving
  // itself, which keeps the expected local time the same in every time zone.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  EXPECT_EQ(StatusDateText(std::mktime(&tm)), "04.03.2026 05:06:07");

  // A peer's text: no control characters, no new INI lines, at most 255 characters.
  EXPECT_EQ(CleanPeerText("PC\r\nName=evil\t1"), "PCName=evil1");
  EXPECT_EQ(CleanPeerText(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CleanPeerText("K\xF6ln"), "K\xC3\xB6ln");  // Windows-1252 read, UTF-8 kept
}

TEST(MoxNetProtocol, ClientStatusText) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 17;
  tm.tm_hour = 9;
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  // In the last two fields true is written as -1 and false as 0.
  EXPECT_EQ(TMOX_LANConnectionManager::BuildClientStatusString(3, 123450000, 1.0, 0, false, true, when),
            "CS3;123450000;1.0;17.12.2026 09:00:00;0;-1;");
  // The delay is added to the position, 64-bit.
  EXPECT_EQ(TMOX_LANConnectionManager::BuildClientStatusString(1, 50000000000LL, 0.5, 40, true, false, when),
            "CS1;50000400000;0.5;17.12.2026 09:00:00;-1;0;");
}

TEST(MoxNetProtocol, FileTimesCountFrom1601) {
  // 1970-01-01 in file time.
  EXPECT_EQ(FileLastWriteTime("/nonexistent/file"), 0u);
  const uint64_t now = FileLastWriteTime("/proc/self/exe");
  EXPECT_GT(now, 116444736000000000ULL);
}

TEST(MoxNetHelpers, NamesAndExtensions) {
  // The dot is added when the new extension lacks it, and an empty extension still leaves the dot:
  // "b.txt" becomes "b.".
  EXPECT_EQ(ChangeFileExtension("c:\\a\\b.txt", ".wav"), "c:\\a\\b.wav");
  EXPECT_EQ(ChangeFileExtension("b", "wav"), "b.wav");
  EXPECT_EQ(ChangeFileExtension("b.txt", ""), "b.");
  EXPECT_FALSE(CreateFolderChain(""));
  EXPECT_EQ(TMOX_LANConnectionManager::StripDecoration("Office (PC-7)"), "PC-7");
  EXPECT_EQ(TMOX_LANConnectionManager::StripDecoration("PC-7"), "PC-7");
}

TEST(MoxNetConnectionManager, AddressesStayAndUnknownAddressesRescanOncePerMinute) {
  TMOX_LANConnectionManager manager;
  EXPECT_EQ(manager.GetIPForComputerName("127.0.0.5"), "127.0.0.5");
  EXPECT_EQ(manager.GetIPForComputerName(""), "");
  const int32_t before = manager.RescanCount();
  // The last argument is the time in milliseconds. The second lookup comes 30 seconds after the
  // first, within the minute, so it must not scan again; an address without a known name is
  // returned as it is.
  EXPECT_EQ(manager.GetComputerNameForIP("127.0.0.9", true, 100000), "127.0.0.9");
  const int32_t afterFirst = manager.RescanCount();
  EXPECT_EQ(manager.GetComputerNameForIP("127.0.0.9", true, 130000), "127.0.0.9");
  EXPECT_EQ(manager.RescanCount(), afterFirst);
  EXPECT_LE(afterFirst - before, 2);
  // Host names are compared without regard to case, so "PC2" is a duplicate of "pc2", and a plain
  // address is not remembered.
  EXPECT_TRUE(manager.AddRememberedHost("pc2"));
  EXPECT_FALSE(manager.AddRememberedHost("PC2"));
  EXPECT_FALSE(manager.AddRememberedHost("10.0.0.1"));
  EXPECT_TRUE(manager.ForgetRememberedHost("Pc2"));
}

}  // namespace
