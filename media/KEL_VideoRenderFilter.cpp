#include "media/KEL_VideoRenderFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/Globale_Routines.h"
#include "platform/RealTimePriority.h"
#include "media/KEL_MultibufferSampleList.h"
#include "project/GlobalMedia_Manager.h"
#include "project/TimeSheduleEvent.h"

TKEL_VideoRenderFilter::TKEL_VideoRenderFilter(std::function<uint32_t()> tick, std::function<void()> wake)
    : TKEL_VideoRenderFilter(std::move(tick), std::move(wake), TKEL_MultibufferEnvironment{}) {}

TKEL_VideoRenderFilter::TKEL_VideoRenderFilter(std::function<uint32_t()> tick, std::function<void()> wake,
                                               const TKEL_MultibufferEnvironment& environment)
    : tick_(std::move(tick)),
      wake_(std::move(wake)),
      multibuffer_(std::make_unique<TKEL_MultibufferSampleList>(environment)),
      renderEvent_(std::make_unique<TWaitableEvent>()) {
  stallSince_ = tick_();
}

TKEL_VideoRenderFilter::~TKEL_VideoRenderFilter() {
  // The decode thread has ended and taken its event out; one left means it did not.
  if (TTimeSheduleEventList* schedule = schedule_.load(); schedule && scheduleEvent_)
    schedule->RemoveScheduleEvent(scheduleEvent_);
}

void TKEL_VideoRenderFilter::SetHandOver(TTimeSheduleEventList* schedule, std::function<int64_t(int64_t)> dueShowTime,
                                         bool keepFrameUnderWay) {
  // The decode thread takes its own schedule event out when its wait ends.
  std::lock_guard guard(lock_);
  dueShowTime_ = std::move(dueShowTime);
  mediaPosition_ = nullptr;
  schedule_ = dueShowTime_ ? schedule : nullptr;
  handOverMode_ = schedule_.load() ? kScheduleMode : kStoreMode;
  NewHandOver(keepFrameUnderWay);
}

void TKEL_VideoRenderFilter::SetPolledHandOver(std::function<int64_t()> mediaPosition, bool keepFrameUnderWay) {
  std::lock_guard guard(lock_);
  dueShowTime_ = nullptr;
  schedule_ = nullptr;
  mediaPosition_ = std::move(mediaPosition);
  handOverMode_ = mediaPosition_ ? kPolledMode : kStoreMode;
  NewHandOver(keepFrameUnderWay);
}

bool TKEL_VideoRenderFilter::FrameCarriedOver(uint32_t generation, const std::atomic<bool>& cancel) {
  std::lock_guard guard(lock_);
  const uint32_t now = handOverGeneration_.load();
  return now != generation && keepingGeneration_ == now && !frameDueDone_ && handOverMode_.load() != kStoreMode &&
         !cancel.load() && !flushing_.load();
}

void TKEL_VideoRenderFilter::SetPollWaitForTests(std::function<void(uint32_t)> wait) {
  std::lock_guard guard(lock_);
  pollWait_ = std::move(wait);
}

void TKEL_VideoRenderFilter::SetTimingPeers(TKEL_VideoTimingPeers peers) {
  std::lock_guard guard(lock_);
  timing_ = std::move(peers);
}

double TKEL_VideoRenderFilter::Speed() const {
  const double speed = timing_.Speed ? std::abs(timing_.Speed()) : 1.0;
  return speed > 0.00001 ? speed : 1.0;
}

void TKEL_VideoRenderFilter::NewHandOver(bool keep) {
  // A new hand-over ends the waits of the old one.
  const uint32_t generation = ++handOverGeneration_;
  keepingGeneration_ = keep ? generation : 0;
  if (!keep) {
    ForgetDueFrame(true);
    return;
  }
  // A frame made due under the old kind and not taken yet is under way as well: the
  // render takes it under the new one.
  lateCredit_ = 20;
  consecutiveLate_ = 0;
  consumed_.notify_all();
}

void TKEL_VideoRenderFilter::ForgetDueFrame(bool credit) {
  due_.reset();
  dueTaken_ = true;
  frameDelivered_ = false;
  if (credit) {
    lateCredit_ = 20;
    consecutiveLate_ = 0;
  }
  consumed_.notify_all();
}

void TKEL_VideoRenderFilter::ScheduleSample(const TKEL_VideoFrame& frame) {
  // The interval between the frames' due times at the show's pace, while the show plays;
  // the renderer's timing slot goes to the video with the shortest one.
  if (frame.Start == previousDueStart_) return;  // offered again after the store was full
  const bool running = Running();
  int64_t estimate = intervalEstimate_.load();
  if (running) {
    if (previousDueStart_ != INT64_MIN) {
      estimate = std::llround(double(frame.Start - previousDueStart_) / Speed());
      estimate = std::clamp<int64_t>(estimate, 100000, 100000000);
    }
    smoothedInterval_ = (9.0 * smoothedInterval_.load() + double(estimate)) / 10.0;
  } else {
    smoothedInterval_ = double(estimate) + 3.0;
  }
  intervalEstimate_ = estimate;
  previousDueStart_ = frame.Start;
  if (timing_.ClaimTimingSlot &&
      timing_.ClaimTimingSlot(slotTicket_, float(smoothedInterval_.load() / 10000.0), float(double(estimate) / 10000.0)) &&
      running && timing_.RequestTimingSlot)
    timing_.RequestTimingSlot();
}

void TKEL_VideoRenderFilter::FollowDecodePriority() {
  // A new decode thread starts at normal priority.
  if (std::this_thread::get_id() != decodeThread_) {
    decodeThread_ = std::this_thread::get_id();
    priorityRaised_ = false;
    priorityDue_ = true;
  }
  const uint32_t now = tick_();
  if (!priorityDue_ && now - priorityTick_ < kPriorityIntervalMs) return;
  priorityDue_ = false;
  priorityTick_ = now;
  const bool raise = Running() && !multibufferOn_.load();
  if (raise == priorityRaised_.load()) return;
  priorityRaised_ = raise;
  RequestRaisedNormalPriority(raise);
}

bool TKEL_VideoRenderFilter::ReceiveForHandOver(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel) {
  TTimeSheduleEventList* schedule = nullptr;
  std::function<int64_t(int64_t)> dueShowTime;
  std::function<int64_t()> position;
  uint32_t generation;
  {
    std::lock_guard guard(lock_);
    schedule = schedule_.load();
    dueShowTime = dueShowTime_;
    position = mediaPosition_;
    generation = handOverGeneration_.load();
    if (!schedule && !position) return true;
    if (flushing_.load()) return true;
    // Late and out of credit: every 22nd frame goes without being shown.
    if (delayed_.load() && lateCredit_ < -19) {
      if (++consecutiveLate_ > 20) {
        consecutiveLate_ = 0;
        ++dropped_;
        return true;
      }
    } else {
      consecutiveLate_ = 0;
    }
    if (!writing_) writing_ = std::make_unique<TKEL_VideoFrameBuffer>();
    Convert(frame, *writing_);  // the render reads this one only under the lock, once due
    newestReceived_ = std::max(newestReceived_, frame.Start);
    if (firstReceived_ == INT64_MIN) firstReceived_ = frame.Start;
    frameDueDone_ = false;
  }
  if (position) {
    WaitForFrameConsumed(frame.Start, cancel, position, generation);
    PollUntilDue(frame.Start, cancel, position, generation);
    if (FrameCarriedOver(generation, cancel)) return false;
    EndHandOver();
    return true;
  }
  // The frame's due show time on the schedule; the engine thread makes it due when the
  // show gets there (the schedule is never asked with the filter's lock held: its callback
  // takes that lock). It goes on the schedule before the wait for the render's take of the
  // frame before, which ends once this one is due: that one is past then, and a render
  // frame longer than a frame period must not hold the video behind its time.
  const int64_t due = dueShowTime(frame.Start);
  schedule->RemoveScheduleEvent(scheduleEvent_);
  renderEvent_->Reset();
  const auto onSchedule = [&](int32_t waitMs) {
    return schedule->WaitForTime(waitMs, -1, due, renderEvent_.get(), [this] { FrameDue(true); }, scheduleEvent_,
                                 false);
  };
  if (onSchedule(0) && !flushing_.load()) FrameDue(false);  // due already
  WaitForFrameConsumed(frame.Start, cancel, nullptr, generation);
  bool reached = false;
  while (!reached && !cancel.load() && !flushing_.load() && handOverGeneration_.load() == generation)
    reached = onSchedule(50);
  schedule->RemoveScheduleEvent(scheduleEvent_);  // after this no callback runs for the frame
  if (reached && !flushing_.load()) FrameDue(false);
  if (!reached && FrameCarriedOver(generation, cancel)) return false;
  EndHandOver();
  return true;
}

void TKEL_VideoRenderFilter::EndHandOver() {
  // A frame whose wait ended otherwise (a flush, a state change) is no longer on its way.
  std::lock_guard guard(lock_);
  frameDueDone_ = true;
}

int64_t TKEL_VideoRenderFilter::DelayMs(int64_t dueStart, int64_t position) const {
  return int64_t(double(dueStart - position) / Speed() / 10000.0);
}

void TKEL_VideoRenderFilter::PollWait(uint32_t ms, const std::atomic<bool>& cancel, uint32_t generation) {
  std::function<void(uint32_t)> wait;
  {
    std::unique_lock guard(lock_);
    if (!pollWait_) {
      // Any notice ends it early (the render's take or look, a flush): the caller looks at
      // the position again.
      if (!cancel.load() && !flushing_.load() && handOverGeneration_.load() == generation)
        consumed_.wait_for(guard, std::chrono::milliseconds(ms));
      return;
    }
    wait = pollWait_;
  }
  wait(ms);
}

void TKEL_VideoRenderFilter::PollUntilDue(int64_t dueStart, const std::atomic<bool>& cancel,
                                          const std::function<int64_t()>& position, uint32_t generation) {
  // The position is read without the lock: the player's clock may take locks of its own.
  while (!cancel.load() && !flushing_.load() && handOverGeneration_.load() == generation) {
    const int64_t delay = DelayMs(dueStart, position());
    if (delay < 2) {
      FrameDue(false);
      return;
    }
    PollWait(uint32_t(std::min<int64_t>(delay / 2, 5)), cancel, generation);
  }
}

void TKEL_VideoRenderFilter::WaitForFrameConsumed(int64_t dueStart, const std::atomic<bool>& cancel,
                                                  const std::function<int64_t()>& position, uint32_t generation) {
  std::unique_lock guard(lock_);
  if (!frameDelivered_) return;
  frameDelivered_ = false;
  int64_t waitMs = 100;
  if (FrameExact()) {
    waitMs = kFrameExactConsumedWaitMs;  // every frame is rendered, however long it takes
  } else if (delayed_.load()) {
    // Late: no longer than the delay and what is left of the credit.
    const int64_t delay = wanted_ == INT64_MIN ? 0 : (dueStart - wanted_) / 10000;
    waitMs = std::min<int64_t>(100, delay + lateCredit_);
    lateCredit_ = std::max(-20, lateCredit_ - 10);
  } else if (!overwritten_) {
    lateCredit_ = 20;
  }
  if (waitMs <= 0) return;
  // Also ended once this frame is due itself: the one not taken is past.
  auto ended = [&] { return dueTaken_ || frameDueDone_ || cancel.load() || flushing_.load(); };
  // In steps, so that a state change (cancel) ends even the long wait soon. Polled, the
  // frame's due time is looked at in steps; on the schedule the engine ends the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!ended() && handOverGeneration_.load() == generation && std::chrono::steady_clock::now() < deadline) {
    if (!position) {
      consumed_.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
                           ended);
      continue;
    }
    guard.unlock();
    const int64_t delay = DelayMs(dueStart, position());
    if (delay < 2) return;
    PollWait(uint32_t(std::min<int64_t>(delay / 2, 5)), cancel, generation);
    guard.lock();
  }
}

void TKEL_VideoRenderFilter::FrameDue(bool fromEngine) {
  int64_t lookahead = 0;
  TTimeSheduleEventList* schedule = nullptr;
  {
    std::lock_guard guard(lock_);
    if (!MakeWritingDue()) return;
    schedule = schedule_.load();
    // The timing player's frame, made due by the engine: the engine's pass looks half a
    // frame ahead, so that the next frame is not a pass late.
    if (fromEngine && schedule && Running() && !FrameExact() && IsTimingMaster())
      lookahead = intervalEstimate_.load() / 2;
  }
  consumed_.notify_all();
  if (lookahead > 0) schedule->SetScheduleLookahead(int32_t(std::min<int64_t>(lookahead, INT32_MAX)));
}

bool TKEL_VideoRenderFilter::MakeWritingDue() {
  if (frameDueDone_ || !writing_) return false;
  frameDueDone_ = true;
  // The render never took the frame before: it is overwritten.
  overwritten_ = due_ && !dueTaken_;
  if (overwritten_) ++dropped_;
  std::swap(writing_, due_);
  dueTaken_ = false;
  frameDelivered_ = true;
  nextFrameIn_ = 0;
  return true;
}

void TKEL_VideoRenderFilter::MakeWaitingFrameDue() {
  // In real time a frame is due once the show reaches its time: the engine makes it due in
  // its pass, the decode thread when it finds the time passed. Under load both may come
  // after the render's look; the render makes it due then, by the schedule's own test,
  // rather than show the frame before for one more frame. (Frame by frame, every frame is
  // shown in turn.)
  TTimeSheduleEventList* schedule;
  std::function<int64_t(int64_t)> dueShowTime;
  int64_t start;
  uint32_t generation;
  {
    std::lock_guard guard(lock_);
    if (handOverMode_.load() != kScheduleMode || !writing_ || frameDueDone_ || writing_->GraphSerial != graphSerial_)
      return;
    schedule = schedule_.load();
    dueShowTime = dueShowTime_;
    start = writing_->Start;
    generation = handOverGeneration_.load();
  }
  // Neither is asked with the lock held: the player's clock takes locks of its own.
  if (!schedule || !dueShowTime || schedule->Position() < dueShowTime(start)) return;
  std::lock_guard guard(lock_);
  if (handOverGeneration_.load() == generation && writing_ && !frameDueDone_ && writing_->Start == start)
    MakeWritingDue();
}

bool TKEL_VideoRenderFilter::PrepareFromHandOver(int64_t mediaTime) {
  MakeWaitingFrameDue();
  std::lock_guard guard(lock_);
  wanted_ = mediaTime;
  if (!due_ || dueTaken_) {
    prepared_ = false;
    return false;
  }
  std::swap(current_, due_);
  dueTaken_ = true;
  ++delivered_;
  prepared_ = true;
  consumed_.notify_all();  // the decode thread may fill the other slot
  return true;
}

bool TKEL_VideoRenderFilter::HandOverReadyAt(int64_t mediaTime) {
  // The frame due is the latest, taken or not, that starts less than the hand-over's 2 ms
  // (at the speed) after the time; settled while the next one is not due yet.
  const int64_t limit = mediaTime + std::llround(20000.0 * Speed());
  const TKEL_VideoFrameBuffer* frame = Current() && current_->Start < limit ? current_.get() : nullptr;
  if (due_ && !dueTaken_ && due_->GraphSerial == graphSerial_ && due_->Start < limit &&
      (!frame || due_->Start > frame->Start))
    frame = due_.get();
  if (!frame) return false;
  if (endOfStream_.load()) return true;
  const bool nextDue = writing_ && !frameDueDone_ && writing_->Start < limit && writing_->Start > frame->Start;
  return !nextDue && frame->Stop >= limit;
}

bool TKEL_VideoRenderFilter::SetMultibufferEnabled(bool on, int32_t capacity) {
  if (on && !multibuffer_->MemoryLeft()) on = false;
  std::lock_guard guard(lock_);
  if (multibufferOn_.load() != on) multibuffer_->Reset(!on);
  multibufferOn_ = on;
  if (on) multibuffer_->SetCapacity(std::max(2, capacity));
  room_.notify_all();
  return on;
}

int64_t TKEL_VideoRenderFilter::FirstReceived() {
  std::lock_guard guard(lock_);
  return firstReceived_;
}

void TKEL_VideoRenderFilter::SetCapacity(int32_t frames) {
  std::lock_guard guard(lock_);
  capacity_ = std::max(2, frames);
  room_.notify_all();
}

int32_t TKEL_VideoRenderFilter::Capacity() {
  std::lock_guard guard(lock_);
  return capacity_;
}

void TKEL_VideoRenderFilter::SetFrameDuration(int64_t duration) {
  frameDuration_ = duration > 0 ? duration : 400000;
  multibuffer_->SetFrameDuration(frameDuration_.load());
}

void TKEL_VideoRenderFilter::UpdateGraphSerial(uint32_t serial) {
  std::lock_guard guard(lock_);
  graphSerial_ = serial;
}

void TKEL_VideoRenderFilter::ResetTiming() {
  std::lock_guard guard(lock_);
  while (!store_.empty()) {
    Recycle(std::move(store_.front()));
    store_.pop_front();
  }
  wanted_ = newestReceived_ = firstReceived_ = INT64_MIN;
  multibuffer_->Reset(false);
  flushExpected_ = false;
  ForgetDueFrame(true);
  endOfStream_ = false;
  stallTime_ = stallFrame_ = INT64_MIN;
  stallSince_ = tick_();
  previousDueStart_ = INT64_MIN;  // the decode thread is idle while the timing is reset
  priorityDue_ = true;
  room_.notify_all();
}

int64_t TKEL_VideoRenderFilter::Half() const { return (frameDuration_.load() + 1) / 2; }

TKEL_VideoRenderFilter::TBuffer TKEL_VideoRenderFilter::TakeFreeBuffer() {
  if (free_.empty()) return std::make_unique<TKEL_VideoFrameBuffer>();
  TBuffer b = std::move(free_.front());
  free_.pop_front();
  return b;
}

void TKEL_VideoRenderFilter::Recycle(TBuffer buffer) {
  if (!buffer) return;
  // Buffers beyond what the store can hold are freed, not kept.
  if (int32_t(free_.size()) < capacity_) free_.push_back(std::move(buffer));
}

void TKEL_VideoRenderFilter::Trim(int64_t mediaTime) {
  if (mediaTime == INT64_MIN) return;
  const int64_t limit = mediaTime + Half();
  // Forward, a frame goes once the next one is due; backward, once it lies after the time.
  // The frame due stays either way.
  while (store_.size() >= 2 && (forward_ ? store_[1]->Start <= limit : store_.back()->Start > limit)) {
    if (forward_) {
      Recycle(std::move(store_.front()));
      store_.pop_front();
    } else {
      Recycle(std::move(store_.back()));
      store_.pop_back();
    }
    ++dropped_;
  }
}

bool TKEL_VideoRenderFilter::HasRoomFor(int64_t start) {
  Trim(wanted_);
  if (!forward_ && start > windowEnd_ + Half()) return false;  // past the window: wait for the next
  return int32_t(store_.size()) < capacity_;
}

void TKEL_VideoRenderFilter::SetPlayback(bool forward, int64_t windowEnd) {
  std::lock_guard guard(lock_);
  forward_ = forward;
  windowEnd_ = forward ? INT64_MAX : windowEnd;
  room_.notify_all();
}

bool TKEL_VideoRenderFilter::ReceiveVideo(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel) {
  if (frame.Width <= 0 || frame.Height <= 0 || !frame.Planes[0] || !frame.Planes[1] || !frame.Planes[2]) return true;
  if (skipFrame_.exchange(false)) {
    ++skipped_;
    ++dropped_;
    return true;
  }
  FollowDecodePriority();
  if (multibufferOn_.load()) return ReceiveIntoMultibuffer(frame, cancel);
  ScheduleSample(frame);
  if (HandOver()) {
    // A hand-over of the other kind taking over (frame by frame on or off) carries the
    // frame on: without a seek the decoder would not bring it again.
    while (!ReceiveForHandOver(frame, cancel)) {
    }
    return true;
  }
  std::unique_lock guard(lock_);
  if (flushing_.load()) return true;
  // Room is made by the render taking frames, or by a wanted time that passed them.
  if (!HasRoomFor(frame.Start)) {
    room_.wait_for(guard, std::chrono::milliseconds(liveSource_.load() ? kNoWaitMs : kFullWaitMs),
                   [&] { return cancel.load() || flushing_.load() || HasRoomFor(frame.Start); });
    if (flushing_.load()) return true;
    if (!HasRoomFor(frame.Start)) {
      if (!liveSource_.load()) return false;  // offered again later
      ++dropped_;  // a live source goes on capturing
      return true;
    }
  }
  TBuffer b = TakeFreeBuffer();
  Convert(frame, *b);
  newestReceived_ = std::max(newestReceived_, b->Start);
  if (firstReceived_ == INT64_MIN) firstReceived_ = b->Start;
  // Frames come in decode order after a seek; the store stays ascending.
  auto at = std::upper_bound(store_.begin(), store_.end(), b->Start,
                             [](int64_t t, const TBuffer& x) { return t < x->Start; });
  store_.insert(at, std::move(b));
  Trim(wanted_);
  return true;
}

void TKEL_VideoRenderFilter::Convert(const TKEL_VideoFrame& frame, TKEL_VideoFrameBuffer& b) {
  b.Start = frame.Start;
  b.Stop = std::max(frame.Stop, frame.Start + 1);
  b.Width = frame.Width;
  b.Height = frame.Height;
  b.GraphSerial = graphSerial_;
  for (int p = 0; p < 3; ++p) {
    const int32_t pitch = b.Pitch(p), rows = b.PlaneHeight(p);
    b.Planes[p].resize(size_t(pitch) * size_t(rows));
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(b.Planes[p].data() + size_t(y) * size_t(pitch), frame.Planes[p] + ptrdiff_t(y) * frame.Pitches[p],
                  size_t(pitch));
  }
}

bool TKEL_VideoRenderFilter::MultibufferHasRoomFor(int64_t start) {
  if (!forward_) return start <= windowEnd_ + Half();  // past the window: wait for the next
  // Forward the buffer fills two thirds of its capacity ahead of the time asked for and
  // keeps the rest behind it, for a step back and for blending.
  const int32_t capacity = multibuffer_->Capacity();
  if (wanted_ == INT64_MIN || firstReceived_ == INT64_MIN) return multibuffer_->Count() < std::max(1, capacity);
  const int64_t from = std::max(wanted_, firstReceived_);
  return start <= from + int64_t(capacity - capacity / 3) * frameDuration_.load();
}

void TKEL_VideoRenderFilter::ExpectFlush() {
  std::lock_guard guard(lock_);
  flushExpected_ = true;
  room_.notify_all();
}

void TKEL_VideoRenderFilter::CancelExpectedFlush() { flushExpected_ = false; }

int32_t TKEL_VideoRenderFilter::MultibufferWaitStep(int64_t start) {
  int64_t fillStart = 0, fillEnd = 0, limit = 0;
  timing_.BufferingValues(fillStart, fillEnd, limit);
  const bool open = fillStart < fillEnd;
  const int64_t half = Half();
  if ((!forward_ && (start + half < multibuffer_->NewestTime() || start >= limit + half)) || open) {
    if (!open || start > fillEnd + half) return -1;
    // Inside the range: taken while the buffer has frames to fill (or to give up) for it.
    return multibuffer_->NeedsMoreFrames() ? 0 : 10;
  }
  // Forward the buffer reaches two thirds of its capacity ahead of the time asked for;
  // backward up to the limit. An empty buffer takes any frame.
  if (multibuffer_->Empty()) return 0;
  const bool reached = forward_ ? MultibufferHasRoomFor(start) : start - frameDuration_.load() < limit;
  return reached ? 0 : 20;
}

bool TKEL_VideoRenderFilter::ReceiveIntoMultibuffer(const TKEL_VideoFrame& frame, const std::atomic<bool>& cancel) {
  std::unique_lock guard(lock_);
  if (flushing_.load() || flushExpected_.load()) return true;
  const auto done = [&] { return cancel.load() || flushing_.load() || flushExpected_.load(); };
  if (timing_.BufferingValues && !liveSource_.load()) {
    // The frame waits as the player's buffering values say; the player is asked to fill once
    // per frame. A frame still held after 100 ms of looking is offered again later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFillRequestWaitMs);
    for (int32_t step = MultibufferWaitStep(frame.Start); step != 0; step = MultibufferWaitStep(frame.Start)) {
      if (step < 0 && timing_.RequestBufferFill && fillRequestedFor_ != frame.Start) {
        fillRequestedFor_ = frame.Start;
        guard.unlock();
        timing_.RequestBufferFill(done);
        guard.lock();
        if (flushing_.load() || flushExpected_.load()) return true;
        if (MultibufferWaitStep(frame.Start) == 0) break;
      }
      if (done() || std::chrono::steady_clock::now() >= until) {
        if (flushing_.load() || flushExpected_.load()) return true;
        return false;  // offered again later
      }
      room_.wait_for(guard, std::chrono::milliseconds(step < 0 ? kFillRequestWaitMs : uint32_t(step)),
                     [&] { return done() || MultibufferWaitStep(frame.Start) == 0; });
      if (flushing_.load() || flushExpected_.load()) return true;
    }
  } else if (!MultibufferHasRoomFor(frame.Start)) {
    room_.wait_for(guard, std::chrono::milliseconds(liveSource_.load() ? kNoWaitMs : kFullWaitMs),
                   [&] { return done() || MultibufferHasRoomFor(frame.Start); });
    if (flushing_.load() || flushExpected_.load()) return true;
    if (!MultibufferHasRoomFor(frame.Start)) {
      if (!liveSource_.load()) return false;  // offered again later
      ++dropped_;
      return true;
    }
  }
  if (!spare_) spare_ = std::make_unique<TKEL_VideoFrameBuffer>();
  Convert(frame, *spare_);
  newestReceived_ = std::max(newestReceived_, frame.Start);
  if (firstReceived_ == INT64_MIN) firstReceived_ = frame.Start;
  // The list takes the buffer and hands back one of its own: no copy.
  multibuffer_->AddSample(spare_, forward_);
  return true;
}

void TKEL_VideoRenderFilter::NoteWanted(int64_t mediaTime) {
  if (lastWanted_ != INT64_MIN && mediaTime != lastWanted_) {
    const bool forward = mediaTime > lastWanted_;
    if (forward == renderForward_.load())
      contrary_ = 0;
    else if (++contrary_ > 2) {
      renderForward_ = forward;
      contrary_ = 0;
    }
  }
  lastWanted_ = mediaTime;
}

bool TKEL_VideoRenderFilter::PrepareFromMultibuffer(int64_t mediaTime) {
  bool changed = false;
  {
    std::lock_guard guard(lock_);
    wanted_ = mediaTime;
    NoteWanted(mediaTime);
    if (!current_) current_ = std::make_unique<TKEL_VideoFrameBuffer>();
    const int64_t before = Current() ? current_->Start : INT64_MIN;
    if (multibuffer_->CopyFrameAt(mediaTime, forward_, *current_) && current_->Start != before) {
      changed = true;
      ++delivered_;
    }
    prepared_ = changed;
    room_.notify_all();
  }
  if (!changed && !MultibufferReadyAt(mediaTime) && wake_) wake_();
  return changed;
}

bool TKEL_VideoRenderFilter::MultibufferReadyAt(int64_t mediaTime) {
  if (multibuffer_->HoldsFrameFor(mediaTime)) return true;
  // The last frame holds past the end of the stream.
  return endOfStream_.load() && !multibuffer_->Empty() && mediaTime >= multibuffer_->NewestTime();
}

void TKEL_VideoRenderFilter::EndOfStream() {
  endOfStream_ = true;
  // The stream has no more for the window being filled: the player is asked to go on.
  if (multibufferOn_.load() && timing_.RequestBufferFill)
    timing_.RequestBufferFill([this] { return flushing_.load() || flushExpected_.load(); });
}

void TKEL_VideoRenderFilter::BeginFlush() {
  std::lock_guard guard(lock_);
  flushing_ = true;
  flushExpected_ = false;
  // The multi-buffer keeps its frames over a seek: the player cuts or empties it.
  while (!store_.empty()) {
    Recycle(std::move(store_.front()));
    store_.pop_front();
  }
  newestReceived_ = firstReceived_ = INT64_MIN;
  wanted_ = INT64_MIN;
  endOfStream_ = false;
  previousDueStart_ = INT64_MIN;  // a seek's jump is no frame interval
  ForgetDueFrame(false);  // a frame due from before the seek is not shown after it
  room_.notify_all();
}

void TKEL_VideoRenderFilter::EndFlush() { flushing_ = false; }

bool TKEL_VideoRenderFilter::PrepareFrame(int64_t mediaTime) {
  if (multibufferOn_.load()) return PrepareFromMultibuffer(mediaTime);
  if (HandOver()) return PrepareFromHandOver(mediaTime);
  TBuffer old;
  bool changed = false, stale = false;
  {
    std::lock_guard guard(lock_);
    wanted_ = mediaTime;
    Trim(mediaTime);
    // The frame due: forward the first stored (the trim left no earlier one due), backward
    // the last that starts by the time.
    auto due = store_.end();
    if (forward_) {
      if (!store_.empty() && store_.front()->Start <= mediaTime + Half()) due = store_.begin();
    } else {
      for (auto it = store_.begin(); it != store_.end(); ++it)
        if ((*it)->Start <= mediaTime + Half()) due = it;
    }
    if (due != store_.end()) {
      old = std::move(current_);
      current_ = std::move(*due);
      store_.erase(due);
      ++delivered_;
      changed = true;
    }
    stale = !changed && (!Current() || current_->Stop <= mediaTime - Half()) && !endOfStream_.load();
    prepared_ = changed;
    Recycle(std::move(old));
    room_.notify_all();
  }
  if (stale && wake_) wake_();  // nothing for this time: the player looks at its position
  return changed;
}

bool TKEL_VideoRenderFilter::IsFrameReadyAt(int64_t mediaTime) {
  bool ready = false;
  bool emptyAhead = false;
  {
    std::lock_guard guard(lock_);
    wanted_ = mediaTime;
    const int64_t limit = mediaTime + Half();
    const bool multibuffer = multibufferOn_.load();
    if (multibuffer) NoteWanted(mediaTime);
    // The frame due: the latest held one that starts by the limit.
    const TKEL_VideoFrameBuffer* cur = Current();
    const TKEL_VideoFrameBuffer* due = cur && cur->Start <= limit ? cur : nullptr;
    const TKEL_VideoFrameBuffer* next = nullptr;
    for (const TBuffer& b : store_) {
      if (b->Start <= limit)
        due = b.get();
      else if (!next)
        next = b.get();
    }
    // Settled when it lasts past the limit, nothing follows, or a stored later frame shows
    // that the stream goes on after it (the current frame alone may be from before a seek).
    if (multibuffer)
      ready = MultibufferReadyAt(mediaTime);
    else if (HandOver())
      ready = HandOverReadyAt(mediaTime);
    else
      ready = due && (due->Stop > limit || endOfStream_.load() || (next && due != cur));
    emptyAhead = !ready;
    if (emptyAhead && !multibuffer && HandOver()) {
      // Handed over, a frame before the time means the decoder is on its way to it: the
      // player is woken only for a time before every frame held.
      int64_t earliest, newest;
      HeldRange(earliest, newest);
      emptyAhead = earliest == INT64_MIN || earliest >= limit;
    }
    const uint32_t now = tick_();
    const int64_t newest = multibuffer || HandOver() ? newestReceived_ : store_.empty() ? INT64_MIN : store_.back()->Start;
    if (ready || mediaTime != stallTime_ || newest != stallFrame_) {
      stallTime_ = mediaTime;
      stallFrame_ = newest;
      stallSince_ = now;
    } else if (now - stallSince_ >= kStallDeadlineMs) {
      ready = true;  // nothing moved for the deadline: the render must not wait for ever
    }
  }
  room_.notify_all();
  consumed_.notify_all();  // a polled hand-over looks at the position at once
  if (emptyAhead && wake_) wake_();
  return ready;
}

void TKEL_VideoRenderFilter::HeldRange(int64_t& earliest, int64_t& newest) {
  earliest = INT64_MAX;
  newest = INT64_MIN;
  auto add = [&](const TKEL_VideoFrameBuffer* b) {
    if (!b) return;
    earliest = std::min(earliest, b->Start);
    newest = std::max(newest, b->Start);
  };
  add(Current());
  if (!store_.empty()) {
    add(store_.front().get());
    add(store_.back().get());
  }
  // Handed over: the frame due and the one on its way are held as well.
  if (due_ && !dueTaken_ && due_->GraphSerial == graphSerial_) add(due_.get());
  if (writing_ && !frameDueDone_ && writing_->GraphSerial == graphSerial_) add(writing_.get());
  if (earliest == INT64_MAX) earliest = INT64_MIN;
}

bool TKEL_VideoRenderFilter::Empty() {
  std::lock_guard guard(lock_);
  int64_t earliest, newest;
  HeldRange(earliest, newest);
  return newest == INT64_MIN;
}

int64_t TKEL_VideoRenderFilter::EarliestStored() {
  std::lock_guard guard(lock_);
  return store_.empty() ? INT64_MIN : store_.front()->Start;
}

int64_t TKEL_VideoRenderFilter::EarliestHeld() {
  std::lock_guard guard(lock_);
  int64_t earliest, newest;
  HeldRange(earliest, newest);
  return earliest;
}

int64_t TKEL_VideoRenderFilter::NewestReceived() {
  std::lock_guard guard(lock_);
  return newestReceived_;
}

bool TKEL_VideoRenderFilter::FallsBehind(int64_t mediaTime, int64_t tolerance) {
  std::lock_guard guard(lock_);
  int64_t earliest, newest;
  HeldRange(earliest, newest);
  return newest != INT64_MIN && newest + tolerance < mediaTime && !endOfStream_.load();
}

int64_t TKEL_VideoRenderFilter::BufferBytes() {
  std::lock_guard guard(lock_);
  int64_t bytes = 0;
  auto add = [&](const TBuffer& b) {
    if (b)
      for (const auto& p : b->Planes) bytes += int64_t(p.capacity());
  };
  for (const TBuffer& b : store_) add(b);
  for (const TBuffer& b : free_) add(b);
  add(current_);
  add(spare_);
  add(writing_);  // the hand-over's two slots
  add(due_);
  return bytes + multibuffer_->BufferBytes();
}

std::string TKEL_VideoRenderFilter::UpdateStatusText(const TKEL_VideoStatusInput& in) {
  std::lock_guard guard(lock_);
  const double speed = std::abs(in.Speed) > 0.00001 ? std::abs(in.Speed) : 1.0;
  const TKEL_VideoFrameBuffer* cur = Current();
  const bool multibuffer = multibufferOn_.load();
  const int64_t frame = frameDuration_.load();
  int64_t delay = 0, next = 0;
  if (!in.Untimed && cur) {
    delay = int64_t(double(in.MediaTime - cur->Start) / speed / 10000.0);
    if (!prepared_) {
      // The next frame held after the one shown: forward the next later, backward the next earlier.
      int64_t nextStart = INT64_MIN;
      if (multibuffer) {
        for (int32_t i = 0;; ++i) {
          const int64_t t = multibuffer_->TimeAt(i);
          if (t == INT64_MIN) break;
          if (forward_ ? t > cur->Start : t < cur->Start) nextStart = t;
          if (forward_ ? t <= cur->Start : t < cur->Start) break;  // newest first
        }
      } else if (!store_.empty()) {
        nextStart = forward_ ? store_.front()->Start : store_.back()->Start;
      }
      if (in.Running && nextStart != INT64_MIN)
        next = int64_t(double(forward_ ? nextStart - in.MediaTime : in.MediaTime - nextStart) / speed / 10000.0);
      else if (!in.Running)
        next = int64_t(double(cur->Stop - in.MediaTime) / speed / 10000.0) + 1;
      next = std::max<int64_t>(0, next);
    }
  }
  bool delayed = false, behind = false, onTime = true;
  if (in.Running && !in.Untimed && !(!in.FrameExact && in.AvgRenderTimeMS - 9 >= double(delay))) {
    const int64_t late = int64_t(0.95 * double(frame) / speed / 10000.0);
    if (delay > late) {
      delayed = true;
      onTime = false;
      behind = delay > 2000;
    }
  }
  delayed_ = delayed;
  behind_ = behind;
  onTime_ = onTime;
  nextFrameIn_ = int32_t(std::clamp<int64_t>(next, 0, INT32_MAX));
  if (prepared_) lastDelay_ = int32_t(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX));
  if (!in.BuildText) return {};
  std::string text = "#" + std::to_string(delivered_.load()) + " (" + std::to_string(dropped_.load()) + ")  ";
  if (cur) text += "Size: [" + std::to_string(cur->Width) + "x" + std::to_string(cur->Height) + ", YUV420]";
  const float measured = float(10000000.0 / (double(frame) / speed));
  if (multibuffer)
    text += " FPS: " + FormatFloatFixed(false, 2, false, measured);
  else
    text += " " + FormatFloatFixed(true, 1, false, float(double(frame) / 10000.0)) + "ms FPS: " +
            FormatFloatFixed(true, 2, false, measured);
  if (!in.Untimed) {
    text += "\r\n ";
    if (multibuffer)
      text += TGlobalMediaManager::MSToStr(true, multibuffer_->ReadTime() / 10000) + " [MB: " +
              TGlobalMediaManager::MSToStr(true, multibuffer_->OldestTime() / 10000) + ".." +
              TGlobalMediaManager::MSToStr(true, multibuffer_->NewestTime() / 10000) + " T" +
              std::to_string(multibuffer_->FramesCreated()) + " R" + std::to_string(multibuffer_->ReadIndex()) + " W" +
              std::to_string(multibuffer_->WriteIndex()) + "]";
    else if (cur)
      text += TGlobalMediaManager::MSToStr(true, cur->Start / 10000);
    if (in.FromMS >= 0 || in.ToMS >= 0) {
      text += " [";
      if (in.FromMS >= 0) text += "from: " + TGlobalMediaManager::MSToStr(true, in.FromMS);
      if (in.ToMS >= 0) text += " to: " + TGlobalMediaManager::MSToStr(true, in.ToMS);
      text += "]";
    }
    if (next == 0) text += " Delay: " + std::to_string(delay) + "ms";
    if (!multibuffer) {
      if (behind) text += " Behind!";
      if (delayed) text += " Delayed!";
    }
  } else {
    text += " Live";
  }
  return text;
}

std::string TKEL_VideoRenderFilter::GetNextFrameText() const {
  const int32_t next = nextFrameIn_.load();
  return next >= 1 ? " (Next frame in " + FormatThousands(next) + "ms)" : std::string();
}
