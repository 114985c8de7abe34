#pragma once
// Line framing of the text that arrives on a command connection. A peer that never sends
// a line end gets every read handled as one text, as bare commands expect; once it sent a
// CR or LF, reads are split at line ends and an unfinished line waits for the rest (or the
// close). A line longer than MaxLineBytes is dropped whole, so a peer cannot make us buffer
// without bound. Datagrams carry whole lines: each one is split alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TLineFramer {
 public:
  static constexpr size_t MaxLineBytes = 64 * 1024;

  struct TResult {
    std::vector<std::string> Texts;  // in arrival order, without their line ends
    size_t DroppedLines = 0;         // lines over MaxLineBytes, dropped
  };

  // One read of the connection.
  TResult Feed(std::string_view data);
  // The connection closed: an unfinished line is handed on.
  TResult Flush();
  void Reset();
  bool SawLineEnd() const { return sawLineEnd_; }
  size_t PendingBytes() const { return pending_.size(); }

  // One datagram: split at line ends; empty lines are left out.
  static TResult SplitDatagram(std::string_view data);

 private:
  void TakeLine(TResult& result);

  std::string pending_;
  bool sawLineEnd_ = false;
  bool dropping_ = false;  // inside an over-long line: its bytes go until its end
};
