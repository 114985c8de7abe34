/*
 * Stands in for a media source whose graphs decode on their own threads. A caller's Run, Pause,
 * Stop or SetPositions only records a wish under the graph's lock and wakes the thread; Loop then
 * carries it out and calls the sink with the lock released. GetState is how a caller waits until
 * the wish has been met. Held opens report back to the source through a counter, so a test can
 * wait until one is really blocked.
 */
#pragma once
// A reader source without FFmpeg, for the thread tests. The analysis adds nothing; each
// graph's own decode thread hands its sink 16-bit stereo PCM at 44.1 kHz whose left channel
// counts the frames from the source's start, through the states and seeks a graph has; a
// sink that takes video gets 32x2 pictures at 25 fps instead, each showing its index as
// the clips' frame codes do.
// An open can be held until the graph is stopped, as a blocking network open is.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/KEL_AudioStreamReader.h"
#include "tests/media/MediaClips.h"

class TFakeReaderSource final : public IKEL_ReaderSource {
 public:
  static constexpr int32_t kRate = 44100;
  static constexpr int64_t kSecond = 10000000;

  // Set before the first reader.
  int64_t Duration = 10 * kSecond;
  bool HoldOpenUntilStopped = false;
  // Runs without the graph's lock held. Opening and closing a graph also stop it, so this is
  // called then too, not only for an explicit Stop.
  std::function<void()> OnStop;  // on the thread that stops a graph

  // Goes down only after a graph's thread has been joined, so zero means that no decode thread is
  // left.
  std::atomic<int> GraphsAlive{0};
  std::atomic<int> OpensEnded{0};  // held opens that returned

  HRESULT Analyse(TKEL_MediaInformator&, TKEL_streamingMEDIA_Player_BaseClass*) override { return S_OK; }
  std::unique_ptr<IKEL_MediaGraph> MakeGraph() override;

  // A bound for a test that waits for a held open; not a pacing.
  bool WaitForHeldOpen() {
    std::unique_lock guard(lock_);
    // Waits on a count rather than on the signal, so an open that was held before this call is
    // noticed as well. The result is false after 20 seconds without one.
    return held_.wait_for(guard, std::chrono::seconds(20), [&] { return heldOpens_ > 0; });
  }
  void NoteHeldOpen() {
    std::lock_guard guard(lock_);
    ++heldOpens_;
    held_.notify_all();
  }
  void ResetHeldOpens() {
    std::lock_guard guard(lock_);
    heldOpens_ = 0;
  }

 private:
  std::mutex lock_;
  std::condition_variable held_;
  int heldOpens_ = 0;
};

class TFakeMediaGraph final : public IKEL_MediaGraph {
 public:
  explicit TFakeMediaGraph(TFakeReaderSource& source) : source_(source) {
    ++source_.GraphsAlive;
    // Started in the constructor's body, when all members that Loop reads are initialised.
    thread_ = std::thread([this] { Loop(); });
  }
  ~TFakeMediaGraph() override {
    {
      // The lock must be released before the join, because Loop needs it to see quit_. Setting
      // cancel_ frees a sink that is waiting inside a receive call.
      std::lock_guard guard(lock_);
      quit_ = true;
      cancel_ = true;
      changed_.notify_all();
    }
    thread_.join();
    --source_.GraphsAlive;
  }

  void SetSink(IKEL_MediaSink* sink) override {
    std::lock_guard guard(lock_);
    sink_ = sink;
  }
  IKEL_MediaSink* GetSink() override {
    std::lock_guard guard(lock_);
    return sink_;
  }
  HRESULT Open(const TKEL_GraphSource&) override {
    // Stops first, so the stop count read below already includes this call's own Stop and only a
    // later one ends a held open.
    Close();
    std::unique_lock guard(lock_);
    if (source_.HoldOpenUntilStopped) {
      const int stops = stops_;
      // Called with the graph's lock held: a test woken by it cannot get its Stop in before the
      // wait below has released the lock, so that Stop is not missed.
      source_.NoteHeldOpen();
      changed_.wait(guard, [&] { return stops_ != stops || quit_; });
      ++source_.OpensEnded;
      return E_ABORT;
    }
    open_ = true;
    frame_ = 0;
    current_ = 0;
    stop_ = source_.Duration;
    endOfStream_ = accepted_ = false;
    return S_OK;
  }
  void Close() override {
    Stop();
    TKEL_GraphState state;
    // Gives the decode thread up to 10 seconds to take over the stopped state before the graph is
    // marked closed.
    GetState(10000, state);
    std::lock_guard guard(lock_);
    open_ = false;
  }
  bool IsOpen() override {
    std::lock_guard guard(lock_);
    return open_;
  }
  HRESULT Run() override { return Ask(TKEL_GraphState::Running); }
  HRESULT Pause() override { return Ask(TKEL_GraphState::Paused); }
  HRESULT Stop() override {
    Ask(TKEL_GraphState::Stopped);
    if (source_.OnStop) source_.OnStop();
    return S_OK;
  }
  // Reports the state asked for even on a timeout. VFW_S_STATE_INTERMEDIATE is a success code, so
  // a caller has to compare with S_OK to know that the state was reached. A seek not yet picked up
  // also counts as not reached.
  HRESULT GetState(uint32_t timeoutMs, TKEL_GraphState& state) override {
    std::unique_lock guard(lock_);
    const bool reached = changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                           [&] { return actual_ == asked_ && !seekPending_; });
    state = asked_;
    return reached ? S_OK : VFW_S_STATE_INTERMEDIATE;
  }
  HRESULT SetPositions(int64_t current, int64_t stop) override {
    std::lock_guard guard(lock_);
    if (!open_) return VFW_E_WRONG_STATE;
    // A negative start is taken as 0, and a negative stop keeps the stop that was set before.
    seekTarget_ = std::max<int64_t>(0, current);
    seekPending_ = true;
    cancel_ = true;
    if (stop >= 0) stop_ = stop;
    changed_.notify_all();
    return S_OK;
  }
  HRESULT GetPositions(int64_t& current, int64_t& stop) override {
    std::lock_guard guard(lock_);
    // Until the thread has picked the seek up, its target is reported, so a caller does not read
    // the old position right after seeking.
    current = seekPending_ ? seekTarget_ : current_;
    stop = stop_;
    return open_ ? S_OK : VFW_E_WRONG_STATE;
  }
  int64_t GetDuration() override {
    std::lock_guard guard(lock_);
    return open_ ? source_.Duration : 0;
  }

 private:
  static constexpr int32_t kBlockFrames = 1024;
  static int64_t Time(int64_t frame) {
    // Adding half the rate rounds to the nearest unit: frame 1024 is 232199.5 units and gives
    // 232200.
    return (frame * TFakeReaderSource::kSecond + TFakeReaderSource::kRate / 2) / TFakeReaderSource::kRate;
  }

  HRESULT Ask(TKEL_GraphState state) {
    std::lock_guard guard(lock_);
    asked_ = state;
    // Leaving the running state must free a sink that is waiting; asking to run has nothing to
    // cancel.
    if (state != TKEL_GraphState::Running) cancel_ = true;
    if (state == TKEL_GraphState::Stopped) ++stops_;
    changed_.notify_all();
    return S_OK;
  }

  // The decode thread, shaped as the FFmpeg graph's: seeks flush the sink, a state change
  // cancels the sink's wait, a sample the sink holds back is offered again.
  void Loop() {
    std::unique_lock guard(lock_);
    while (!quit_) {
      if (seekPending_) {
        // Cleared before the lock is released, so a seek that arrives during the flush sets it
        // again and is handled in the next round.
        seekPending_ = false;
        cancel_ = false;
        const int64_t target = seekTarget_;
        IKEL_MediaSink* sink = sink_;
        guard.unlock();
        if (sink) sink->BeginFlush();
        if (sink) sink->EndFlush();
        guard.lock();
        // A target of 10000000, one second, becomes picture 25 or audio frame 44100. Both
        // divisions round down.
        frame_ = sink && sink->AcceptsVideo() ? target / kVideoFrame
                                              : target * TFakeReaderSource::kRate / TFakeReaderSource::kSecond;
        current_ = target;
        endOfStream_ = false;
        changed_.notify_all();
        continue;
      }
      if (asked_ != actual_) {
        cancel_ = false;
        actual_ = asked_;
        changed_.notify_all();
      }
      if (actual_ != TKEL_GraphState::Running || !open_ || endOfStream_) {
        changed_.wait(guard);
        continue;
      }
      IKEL_MediaSink* sink = sink_;
      if (sink && sink->AcceptsVideo()) {
        OfferPicture(guard, sink);
        continue;
      }
      // Asked once per open as long as the sink agrees; a sink that refuses is asked again at the
      // next block, and its blocks are passed over meanwhile.
      if (!accepted_) accepted_ = sink && sink->AcceptAudioFormat(TKEL_AudioSampleFormat{2, TFakeReaderSource::kRate, 16, 4});
      const bool accepted = accepted_;
      const int64_t frame = frame_;
      const int64_t total = source_.Duration * TFakeReaderSource::kRate / TFakeReaderSource::kSecond;
      if (frame >= total) {
        // Set before unlocking, so the sink hears of the end once, until a seek or a new open
        // clears it.
        endOfStream_ = true;
        guard.unlock();
        if (sink) sink->EndOfStream();
        guard.lock();
        continue;
      }
      const int32_t n = int32_t(std::min<int64_t>(kBlockFrames, total - frame));
      pcm_.assign(size_t(n) * 2, 0);
      // The left channel wraps at 16 bits: frame 32768 reads as -32768 and frame 65536 as 0 again.
      for (int32_t i = 0; i < n; ++i) pcm_[size_t(2 * i)] = int16_t(uint16_t(frame + i));
      const TKEL_AudioSample sample{Time(frame), Time(frame + n), reinterpret_cast<const uint8_t*>(pcm_.data()),
                                    n * 4};
      // The sink may block, so the lock is given up; otherwise Stop or a seek could not get in to
      // set cancel_.
      guard.unlock();
      const bool taken = !sink || !accepted || sink->ReceiveAudio(sample, cancel_);
      guard.lock();
      // Moves on only if no seek or reopen changed the position during the call; otherwise the old
      // frame number would overwrite the new one.
      if (taken && !seekPending_ && frame_ == frame) {
        frame_ = frame + n;
        current_ = sample.Start;
      } else if (!taken && !cancel_) {
        // A short pause before the same block is offered again, so a full sink does not make this
        // loop spin.
        changed_.wait_for(guard, std::chrono::milliseconds(1));
      }
    }
  }

  // One picture of the index frame_ (lock held, and released around the sink's call).
  void OfferPicture(std::unique_lock<std::mutex>& guard, IKEL_MediaSink* sink) {
    const int64_t frame = frame_;
    // At 10 seconds there are 250 pictures, 0 to 249.
    if (frame >= source_.Duration / kVideoFrame) {
      endOfStream_ = true;
      guard.unlock();
      sink->EndOfStream();
      guard.lock();
      return;
    }
    luma_.assign(64, 16);
    // Each code block is two pixels wide and both rows are the same. Index 5 has bits 2 and 0 set,
    // so columns 26, 27, 30 and 31 turn white.
    for (int x = 0; x < 32; ++x)
      if ((frame >> (kCodeBlocks - 1 - x / 2)) & 1) luma_[size_t(x)] = luma_[size_t(32 + x)] = 235;
    chroma_.assign(16, 128);
    TKEL_VideoFrame picture;
    picture.Start = frame * kVideoFrame;
    picture.Stop = picture.Start + kVideoFrame;
    picture.Width = 32;
    picture.Height = 2;
    picture.Planes[0] = luma_.data();
    picture.Planes[1] = picture.Planes[2] = chroma_.data();
    picture.Pitches[0] = 32;
    picture.Pitches[1] = picture.Pitches[2] = 16;
    guard.unlock();
    const bool taken = sink->ReceiveVideo(picture, cancel_);
    guard.lock();
    if (taken && !seekPending_ && frame_ == frame) {
      frame_ = frame + 1;
      current_ = picture.Start;
    } else if (!taken && !cancel_) {
      changed_.wait_for(guard, std::chrono::milliseconds(1));
    }
  }

  static constexpr int64_t kVideoFrame = TFakeReaderSource::kSecond / 25;
  // Held by reference, so the source has to outlive its graphs.
  TFakeReaderSource& source_;
  std::mutex lock_;
  std::condition_variable changed_;
  IKEL_MediaSink* sink_ = nullptr;
  TKEL_GraphState asked_ = TKEL_GraphState::Stopped, actual_ = TKEL_GraphState::Stopped;
  bool open_ = false, quit_ = false, seekPending_ = false, endOfStream_ = false, accepted_ = false;
  int stops_ = 0;
  int64_t seekTarget_ = 0, frame_ = 0, current_ = 0, stop_ = 0;
  std::atomic<bool> cancel_{false};
  std::vector<int16_t> pcm_;  // the decode thread's
  std::vector<uint8_t> luma_, chroma_;
  std::thread thread_;
};

inline std::unique_ptr<IKEL_MediaGraph> TFakeReaderSource::MakeGraph() {
  return std::make_unique<TFakeMediaGraph>(*this);
}
