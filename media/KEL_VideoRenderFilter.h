#pragma once
// The video sink of a video-on-texture player: the graph's decode thread converts every
// frame into a pool buffer and stores it ahead, as fast as the store has room; the render
// thread picks the frame whose time the show has reached. The graph has no reference clock,
// so the store paces it: a full store holds the decode thread back.
//
// Threads: ReceiveVideo, EndOfStream and the flush calls run on the decode thread; the
// frame choice (PrepareFrame, CurrentFrame) on the render thread; IsFrameReadyAt on the
// render thread or the pool's caller. One lock guards the store and the pool buffers; the
// current frame is only ever replaced by the render thread, so it reads it without the lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KEL_MediaDecodeGraph.h"

class TKEL_MultibufferSampleList;
class TTimeSheduleEventList;
struct TTimeSheduleEvent;
class TWaitableEvent;

// One decoded picture in planar YUV 4:2:0, tightly packed.
struct TKEL_VideoFrameBuffer {
  int64_t Start = 0;  // media time, 100 ns
  int64_t Stop = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t GraphSerial = 0;
  std::vector<uint8_t> Planes[3];
  int32_t Pitch(int plane) const { return plane == 0 ? Width : (Width + 1) / 2; }
  int32_t PlaneHeight(int plane) const { return plane == 0 ? Height : (Height + 1) / 2; }
};

// What the multi-buffer asks of the process and the pool (declared with the list).
struct TKEL_MultibufferEnvironment;

// What the status of a prepared frame is measured against (the player's side of it).
struct TKEL_VideoStatusInput {
  int64_t MediaTime = 0;  // the player's media position now, 100 ns
  double Speed = 1.0;     // the player's rate
  bool Running = true;    // the show plays
  bool FrameExact = false;
  bool Untimed = false;   // a live source
  double AvgRenderTimeMS = 10.0;
  bool BuildText = false;  // the renderer's information display is on
  int64_t FromMS = -1, ToMS = -1;  // the player's play limits (-1: none)
};

// What the renderer filter asks of its player and the renderer for the timing of its frames
// (each may be left empty). Set before the graph runs.
struct TKEL_VideoTimingPeers {
  std::function<bool()> Running;     // the show plays
  std::function<bool()> FrameExact;  // the renderer renders frame by frame
  std::function<double()> Speed;     // media time per show time
  // The renderer's video timing slot: the ticket (the slot's expiry once granted), the
  // smoothed frame interval and the estimate, in ms.
  std::function<bool(uint32_t& ticket, float smoothedMs, float periodMs)> ClaimTimingSlot;
  std::function<void()> RequestTimingSlot;  // makes the player the pool's timing player
  std::function<bool()> IsTimingPlayer;
  // With the multi-buffer: the player's refill request, false when its fill range is
  // closed; otherwise it wakes the player and waits up to 1000 ms for its answer, or until
  // abandon says the frame waits no more (a flush, a stop).
  std::function<bool(const std::function<bool()>& abandon)> RequestBufferFill;
  // The player's buffering values: its fill range (open when start < end) and its limit.
  std::function<void(int64_t& fillStart, int64_t& fillEnd, int64_t& limit)> BufferingValues;
};

class TKEL_VideoRenderFilter final : public IKEL_MediaSink {
 public:
  static constexpr int32_t kDefaultCapacity = 8;      // frames held ahead
  static constexpr uint32_t kStallDeadlineMs = 30000;  // a frame-exact render waits no longer
  static constexpr uint32_t kFullWaitMs = 100;
  static constexpr uint32_t kFillRequestWaitMs = 100;  // a frame's wait after a fill request
  static constexpr uint32_t kNoWaitMs = 10;            // a live source's wait for room
  static constexpr uint32_t kFrameExactConsumedWaitMs = 5000;
  static constexpr uint32_t kPriorityIntervalMs = 500;

  // tick: the master tick (tests inject their own); wake: asks the player to look again.
  TKEL_VideoRenderFilter(std::function<uint32_t()> tick, std::function<void()> wake);
  // With the multi-buffer's environment (memory figures, the pool's trim).
  TKEL_VideoRenderFilter(std::function<uint32_t()> tick, std::function<void()> wake,
                         const TKEL_MultibufferEnvironment& environment);
  ~TKEL_VideoRenderFilter() override;

  // The multi-buffer in place of the store: frames kept around the show time, up to
  // capacity, found for any time in the range. Switching on is refused (false) while the
  // memory left to the process is below the keep-free figure.
  bool SetMultibufferEnabled(bool on, int32_t capacity);
  bool MultibufferEnabled() const { return multibufferOn_.load(); }
  TKEL_MultibufferSampleList& Multibuffer() { return *multibuffer_; }
  // The direction the render's times run in: it turns on the third step against it in a
  // row, so that a locate back is not taken for playing backward.
  bool RenderForward() const { return renderForward_.load(); }
  // A seek is about to be asked of the graph: frames still under way from before it are
  // dropped until its flush (CancelExpectedFlush when the seek failed).
  void ExpectFlush();
  void CancelExpectedFlush();
  // The multi-buffer holds the frame for the time (or its last one past the end of the
  // stream); a look without the side effects of IsFrameReadyAt.
  bool MultibufferReadyAt(int64_t mediaTime);
  // The no-wait option for a live source: a frame that finds no room within 10 ms is
  // dropped, so a slow render never holds the capture. Set before the graph runs.
  void SetLiveSource(bool live) { liveSource_ = live; }
  bool LiveSource() const { return liveSource_.load(); }
  // The two-slot hand-over in place of the store (null schedule: the store): the decode
  // thread waits until the render took the frame before and until the frame's due show
  // time on the schedule (dueShowTime maps a media time to it); then the frame becomes due
  // and the render takes it. Set while no frame is under way (the open, a seek), or, with
  // keepFrameUnderWay, in place of a hand-over of the other kind: the frame waiting under
  // that one waits on under this (no seek follows that would bring it again).
  void SetHandOver(TTimeSheduleEventList* schedule, std::function<int64_t(int64_t)> dueShowTime,
                   bool keepFrameUnderWay = false);
  // The same hand-over, frame by frame or on a clock of the media's own: the decode thread
  // looks at the player's media position until the frame is due, in steps of at most 5 ms.
  void SetPolledHandOver(std::function<int64_t()> mediaPosition, bool keepFrameUnderWay = false);
  bool HandOver() const { return handOverMode_.load() != kStoreMode; }
  bool PolledHandOver() const { return handOverMode_.load() == kPolledMode; }
  // The pause between two looks of the polled hand-over (ms); tests step a clock by it.
  void SetPollWaitForTests(std::function<void(uint32_t)> wait);
  void SetTimingPeers(TKEL_VideoTimingPeers peers);
  // The frame interval estimate (100 ns); the player is the pool's timing player.
  int64_t FrameIntervalEstimate() const { return intervalEstimate_.load(); }
  bool IsTimingMaster() const { return timing_.IsTimingPlayer && timing_.IsTimingPlayer(); }
  // The decode thread runs raised: the show plays and the frames are handed over one by
  // one (looked at every 500 ms of the master tick).
  bool DecodePriorityRaised() const { return priorityRaised_.load(); }
  // The media time of the first frame received since the last flush; INT64_MIN when none.
  int64_t FirstReceived();

  void SetCapacity(int32_t frames);
  int32_t Capacity();
  void SetFrameDuration(int64_t duration);  // 100 ns; 0 = unknown (40 ms assumed)
  int64_t FrameDuration() const { return frameDuration_.load(); }
  void UpdateGraphSerial(uint32_t serial);
  // Forgets the stored frames and the stall watch (a new graph or a reload).
  void ResetTiming();
  // The direction of play. Backward, the store holds a window that the decoder fills
  // forward up to windowEnd and the render consumes from its end; frames past the end
  // hold the decoder back until the next window.
  void SetPlayback(bool forward, int64_t windowEnd);

  // Render thread: makes the frame due at mediaTime the current one; true when it changed.
  bool PrepareFrame(int64_t mediaTime);
  // The frame last made current; null before the first. Render thread only.
  const TKEL_VideoFrameBuffer* CurrentFrame() const { return current_.get(); }
  // The frame for mediaTime is known: stored or current, or the player is stuck for longer
  // than the stall deadline.
  bool IsFrameReadyAt(int64_t mediaTime);

  // After each preparation (render thread): the delay of the frame shown, the time until
  // the next one, the late marks; the status text (empty unless asked for).
  std::string UpdateStatusText(const TKEL_VideoStatusInput& input);
  // " (Next frame in 1,234ms)", empty below 1 ms.
  std::string GetNextFrameText() const;
  int32_t NextFrameIn() const { return nextFrameIn_.load(); }
  int32_t LastDelay() const { return lastDelay_.load(); }
  bool Delayed() const { return delayed_.load(); }
  bool Behind() const { return behind_.load(); }

  // What the player's synchronisation reads.
  bool Empty();
  int64_t EarliestHeld();    // of the stored frames and the current one; INT64_MIN when none
  int64_t EarliestStored();  // of the stored frames alone
  int64_t NewestReceived();  // newest frame received since the last flush; INT64_MIN when none
  bool EndOfStreamReceived() { return endOfStream_.load(); }
  // The newest frame held lies more than the tolerance before the media time.
  bool FallsBehind(int64_t mediaTime, int64_t tolerance);
  int32_t DroppedFrames() const { return dropped_.load(); }
  // The skip-frame flag: the next frame received is not stored or shown (a network stream
  // that has not settled marks its pictures so); the frame clears it.
  void SetSkipFrame(bool skip) { skipFrame_ = skip; }
  int32_t SkippedFrames() const { return skipped_.load(); }
  int32_t FramesDelivered() const { return delivered_.load(); }
  // Bytes of the pool buffers; for the status and the benchmarks.
  int64_t BufferBytes();

  // IKEL_MediaSink, on the decode thread.
  bool AcceptsVideo() override { return true; }
  bool ReceiveVideo(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel) override;
  void EndOfStream() override;
  void BeginFlush() override;
  void EndFlush() override;

 private:
  using TBuffer = std::unique_ptr<TKEL_VideoFrameBuffer>;
  TBuffer TakeFreeBuffer();  // lock held
  void Recycle(TBuffer buffer);  // lock held
  void Trim(int64_t mediaTime);  // lock held: drops the frames the render has passed
  bool HasRoomFor(int64_t start);  // lock held
  int64_t Half() const;
  // The current frame when it is of the graph now open (lock held): a player handed out
  // anew must not take the last picture of its previous media for its own.
  bool MultibufferHasRoomFor(int64_t start);  // lock held
  // A frame's wait for the multi-buffer, from the player's buffering values: take it now
  // (0), ask the player to fill (-1, then 100 ms), or look again after the time-out (ms).
  int32_t MultibufferWaitStep(int64_t start);  // lock held
  bool ReceiveIntoMultibuffer(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel);
  bool PrepareFromMultibuffer(int64_t mediaTime);
  // False: a hand-over that keeps the frame under way took over; it is offered again.
  bool ReceiveForHandOver(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel);
  bool FrameCarriedOver(uint32_t generation, const std::atomic<bool>& cancel);
  void WaitForFrameConsumed(int64_t dueStart, const std::atomic<bool>& cancel,
                            const std::function<int64_t()>& position, uint32_t generation);
  void PollUntilDue(int64_t dueStart, const std::atomic<bool>& cancel, const std::function<int64_t()>& position,
                    uint32_t generation);
  void PollWait(uint32_t ms, const std::atomic<bool>& cancel, uint32_t generation);
  int64_t DelayMs(int64_t dueStart, int64_t position) const;
  bool HandOverReadyAt(int64_t mediaTime);  // lock held
  void ScheduleSample(const TKEL_VideoFrame& frame);  // decode thread
  void FollowDecodePriority();  // decode thread
  double Speed() const;
  bool Running() const { return !timing_.Running || timing_.Running(); }
  bool FrameExact() const { return timing_.FrameExact && timing_.FrameExact(); }
  void FrameDue(bool fromEngine);
  void EndHandOver();
  void HeldRange(int64_t& earliest, int64_t& newest);  // lock held; INT64_MIN when none
  bool PrepareFromHandOver(int64_t mediaTime);
  bool MakeWritingDue();  // lock held; false when no frame waits to become due
  void MakeWaitingFrameDue();  // render thread, lock not held
  void ForgetDueFrame(bool credit);  // lock held
  // Lock held: the hand-over's generation moves on; the frame due is kept (keep) or forgotten.
  void NewHandOver(bool keep);
  void NoteWanted(int64_t mediaTime);  // lock held
  void Convert(const TKEL_VideoFrame& frame, TKEL_VideoFrameBuffer& into);
  const TKEL_VideoFrameBuffer* Current() const {
    return current_ && current_->GraphSerial == graphSerial_ ? current_.get() : nullptr;
  }

  const std::function<uint32_t()> tick_;
  const std::function<void()> wake_;
  std::mutex lock_;
  std::condition_variable room_;
  std::deque<TBuffer> store_;  // ascending times
  std::deque<TBuffer> free_;   // first freed, first reused
  TBuffer current_;
  int32_t capacity_ = kDefaultCapacity;
  uint32_t graphSerial_ = 0;
  int64_t wanted_ = INT64_MIN;  // the media time last asked for
  bool forward_ = true;
  int64_t windowEnd_ = INT64_MAX;
  int64_t newestReceived_ = INT64_MIN;
  int64_t firstReceived_ = INT64_MIN;
  std::unique_ptr<TKEL_MultibufferSampleList> multibuffer_;
  std::atomic<bool> multibufferOn_{false};
  TBuffer spare_;  // the decode thread's next buffer for the multi-buffer
  int64_t fillRequestedFor_ = INT64_MIN;  // the frame whose wait asked the player to fill
  std::atomic<bool> liveSource_{false};
  int64_t lastWanted_ = INT64_MIN;
  // The hand-over: the decode thread writes writing_, FrameDue makes it the due frame, the
  // render takes the due frame as its current one.
  static constexpr int32_t kStoreMode = 0, kScheduleMode = 1, kPolledMode = 2;
  std::atomic<int32_t> handOverMode_{kStoreMode};
  std::atomic<uint32_t> handOverGeneration_{0};  // a new hand-over ends the waits of the old
  uint32_t keepingGeneration_ = 0;  // the hand-over that took the frame under way over
  std::atomic<TTimeSheduleEventList*> schedule_{nullptr};
  std::function<int64_t(int64_t)> dueShowTime_;
  std::function<int64_t()> mediaPosition_;
  std::function<void(uint32_t)> pollWait_;
  TKEL_VideoTimingPeers timing_;
  // The decode thread's: the frame timing of the samples and the slot claimed with it.
  int64_t previousDueStart_ = INT64_MIN;
  std::atomic<int64_t> intervalEstimate_{500000};
  std::atomic<double> smoothedInterval_{500000.0};
  uint32_t slotTicket_ = 0;
  uint32_t priorityTick_ = 0;
  std::atomic<bool> priorityDue_{true};  // looked at with the next frame, whatever the tick
  std::thread::id decodeThread_;
  std::atomic<bool> priorityRaised_{false};
  TBuffer writing_, due_;
  bool dueTaken_ = true, frameDelivered_ = false, frameDueDone_ = true, overwritten_ = false;
  int32_t lateCredit_ = 20, consecutiveLate_ = 0;
  std::condition_variable consumed_;
  std::unique_ptr<TWaitableEvent> renderEvent_;
  std::unique_ptr<TTimeSheduleEvent> scheduleEvent_;  // the decode thread's
  bool prepared_ = false;  // the last preparation made a new frame current
  std::atomic<int32_t> nextFrameIn_{0}, lastDelay_{0};
  std::atomic<bool> delayed_{false}, behind_{false}, onTime_{true};
  int32_t contrary_ = 0;
  std::atomic<bool> renderForward_{true};
  std::atomic<int64_t> frameDuration_{400000};
  std::atomic<bool> endOfStream_{false};
  std::atomic<bool> flushing_{false};
  std::atomic<bool> flushExpected_{false};
  std::atomic<int32_t> dropped_{0};
  std::atomic<bool> skipFrame_{false};
  std::atomic<int32_t> skipped_{0};
  std::atomic<int32_t> delivered_{0};
  // Stall watch: what moved last, and when.
  int64_t stallTime_ = INT64_MIN, stallFrame_ = INT64_MIN;
  uint32_t stallSince_ = 0;
};
