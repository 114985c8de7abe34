#include "network/LineFraming.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void TLineFramer::TakeLine(TResult& result) {
  if (dropping_) {
    ++result.DroppedLines;
    dropping_ = false;
  } else if (!pending_.empty()) {
    result.Texts.push_back(std::move(pending_));
  }
  pending_.clear();
}

TLineFramer::TResult TLineFramer::Feed(std::string_view data) {
  TResult result;
  if (data.empty()) return result;
  if (!sawLineEnd_) {
    const size_t end = data.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      // No line end seen yet on this connection: the read is one text.
      if (data.size() > MaxLineBytes)
        ++result.DroppedLines;
      else
        result.Texts.emplace_back(data);
      return result;
    }
    sawLineEnd_ = true;
  }
  for (char c : data) {
    if (IsLineEnd(c)) {
      // CR LF, LF CR and blank lines give no empty texts.
      if (!pending_.empty() || dropping_) TakeLine(result);
      continue;
    }
    if (dropping_) continue;
    if (pending_.size() >= MaxLineBytes) {
      pending_.clear();
      pending_.shrink_to_fit();
      dropping_ = true;
      continue;
    }
    pending_.push_back(c);
  }
  return result;
}

TLineFramer::TResult TLineFramer::Flush() {
  TResult result;
  if (!pending_.empty() || dropping_) TakeLine(result);
  return result;
}

void TLineFramer::Reset() {
  pending_.clear();
  sawLineEnd_ = false;
  dropping_ = false;
}

TLineFramer::TResult TLineFramer::SplitDatagram(std::string_view data) {
  TLineFramer framer;
  framer.sawLineEnd_ = true;
  TResult result = framer.Feed(data);
  TResult rest = framer.Flush();
  result.DroppedLines += rest.DroppedLines;
  for (auto& text : rest.Texts) result.Texts.push_back(std::move(text));
  return result;
}
