/*
 * Picks the frames to capture and writes their pictures on a second thread. Due moves its position
 * in the time list without a lock, so its calls must come from one thread; Hand, Flush and the
 * writer share the queue under lock_. The destructor lets the writer empty the queue before it
 * joins.
 */
#include "renderer/KEL_FrameCapture.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Counts heads, not frames: with two heads a frame it holds eight frames, at 1920 x 1080 about 133
// MB.
constexpr size_t kMaxQueuedHeads = 16;

bool ParseMs(const std::string& text, int64_t& ms) {
  // Digits alone rule out signs, and 12 of them stay far within the range of stoll, which would
  // otherwise throw.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  ms = std::stoll(text);
  return true;
}

}  // namespace

std::unique_ptr<TKEL_FrameCapture> TKEL_FrameCapture::FromSetting(const std::string& value) {
  // The last semicolon divides, so the folder may contain others.
  const size_t semicolon = value.rfind(';');
  if (semicolon == std::string::npos || semicolon == 0) return nullptr;
  const std::string folder = value.substr(0, semicolon), times = value.substr(semicolon + 1);
  int64_t every = 0;
  std::vector<int64_t> list;
  if (times.rfind("every=", 0) == 0) {
    if (!ParseMs(times.substr(6), every) || every <= 0) return nullptr;
  } else {
    std::stringstream in(times);
    for (std::string item; std::getline(in, item, ',');) {
      int64_t ms = 0;
      if (!ParseMs(item, ms)) return nullptr;
      list.push_back(ms);
    }
    if (list.empty()) return nullptr;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return nullptr;
  return std::make_unique<TKEL_FrameCapture>(folder, std::move(list), every);
}

TKEL_FrameCapture::TKEL_FrameCapture(std::filesystem::path folder, std::vector<int64_t> timesMs, int64_t everyMs)
    : folder_(std::move(folder)), times_(std::move(timesMs)), every_(everyMs), nextEvery_(everyMs) {
  std::sort(times_.begin(), times_.end());
  writer_ = std::thread([this] { Run(); });
}

TKEL_FrameCapture::~TKEL_FrameCapture() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

bool TKEL_FrameCapture::Due(int64_t showTimeMs) {
  bool due = false;
  while (next_ < times_.size() && times_[next_] <= showTimeMs) {
    ++next_;
    due = true;
  }
  if (every_ > 0 && nextEvery_ <= showTimeMs) {
    // The next multiple after this frame: with 500 and a first frame at 1700 it is 2000, so 500,
    // 1000 and 1500 give one capture.
    nextEvery_ = (showTimeMs / every_ + 1) * every_;
    due = true;
  }
  return due;
}

void TKEL_FrameCapture::Hand(TKEL_CapturedHead head) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.size() >= kMaxQueuedHeads) return;
    queue_.push_back(std::move(head));
  }
  wake_.notify_one();
}

void TKEL_FrameCapture::Flush() {
  std::unique_lock<std::mutex> guard(lock_);
  // The head being written has already left the queue, hence writing_.
  idle_.wait(guard, [this] { return queue_.empty() && !writing_; });
}

std::filesystem::path TKEL_FrameCapture::FileName(const std::filesystem::path& folder, int64_t showTimeMs,
                                                  int32_t head) {
  char name[64];
  std::snprintf(name, sizeof name, "frame_%07lld_head%d.png", static_cast<long long>(showTimeMs), head);
  return folder / name;
}

void TKEL_FrameCapture::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping with nothing left
    TKEL_CapturedHead head = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    guard.unlock();
    // QImage uses the buffer in place, so head must live until the save is done; RGBX ignores the
    // alpha bytes.
    const QImage picture(head.Rgba.data(), head.Width, head.Height, head.Width * 4, QImage::Format_RGBX8888);
    // Written under a temporary name first: a reader never sees half a file.
    const std::filesystem::path file = FileName(folder_, head.ShowTimeMs, head.Head);
    const std::filesystem::path part = file.string() + ".part";
    std::error_code ec;
    // The format is named because the suffix .part does not tell it.
    if (picture.save(QString::fromStdString(part.string()), "PNG")) std::filesystem::rename(part, file, ec);
    guard.lock();
    writing_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}
