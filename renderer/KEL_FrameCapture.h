#pragma once
// Hands rendered frames to an outside process: at the first frame at or after each wanted
// show time, every head's picture goes into a folder as a PNG named by the frame's show
// time and the head. Set up from ORVEL_FRAME_CAPTURE ("<folder>;<ms>,<ms>,..." or
// "<folder>;every=<ms>"); the render thread only copies pixels, a writer thread of its own
// encodes and writes them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TKEL_CapturedHead {
  int64_t ShowTimeMs = 0;
  int32_t Head = 0;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // rows top-down
};

class TKEL_FrameCapture {
 public:
  // Null for an empty or malformed setting (no folder, no time, a time below 0).
  static std::unique_ptr<TKEL_FrameCapture> FromSetting(const std::string& value);
  TKEL_FrameCapture(std::filesystem::path folder, std::vector<int64_t> timesMs, int64_t everyMs);
  ~TKEL_FrameCapture();  // writes what is queued, then ends its thread

  // True for the first frame at or after a wanted time not yet taken; all wanted times up
  // to the frame's count as taken by it.
  bool Due(int64_t showTimeMs);
  // Queues one head's picture; dropped when the writer lags far behind, so that the
  // render loop never waits.
  void Hand(TKEL_CapturedHead head);
  // Waits until everything queued is written (for tests and the end).
  void Flush();

  static std::filesystem::path FileName(const std::filesystem::path& folder, int64_t showTimeMs, int32_t head);
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Run();

  std::filesystem::path folder_;
  std::vector<int64_t> times_;  // sorted
  size_t next_ = 0;
  int64_t every_ = 0, nextEvery_ = 0;
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<TKEL_CapturedHead> queue_;
  bool writing_ = false, stop_ = false;
  std::thread writer_;
};
