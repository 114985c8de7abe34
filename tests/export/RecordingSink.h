/*
 * Ends a filter graph in memory: the input pin passes samples to its filter, which copies them
 * under one mutex and wakes waiters as its state changes. With Hold set before samples flow, a
 * delivering thread blocks until Release, while another thread can follow the progress through
 * WaitFor. Proposed, Buffers and Result steer the type negotiation, the buffer request and the
 * answer to a delivery.
 */
#pragma once
// A downstream filter that keeps what reaches it: each sample's bytes and times, and
// whether the stream ended. It can also hold a delivery until released.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/KEL_WriteGraph.h"

class TRecordingSink : public TKEL_BaseFilter {
 public:
  struct TSample {
    std::vector<uint8_t> Data;
    int64_t Start = -1, Stop = -1;
    bool SyncPoint = false;
  };
  class TInput : public TKEL_Pin {
   public:
    explicit TInput(TRecordingSink* f) : TKEL_Pin(f, "In", TKEL_PinDirection::Input), f_(f) {}
    HRESULT CheckMediaType(const TKEL_MediaType& type) override { return f_->Accepts(type) ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
      if (position != 0 || f_->Proposed.Majortype == TGUID{}) return VFW_S_NO_MORE_ITEMS;
      type = f_->Proposed;
      return S_OK;
    }
    HRESULT Receive(TKEL_MediaSample& s) override { return f_->Take(s); }
    // A held delivery gives up the lock while it waits, so Ended can become true before that
    // sample is in Samples.
    HRESULT EndOfStream() override {
      std::lock_guard<std::mutex> g(f_->lock_);
      f_->Ended = true;
      f_->cv_.notify_all();
      return S_OK;
    }
    void GetAllocatorRequirements(TKEL_AllocatorProperties& props) override { props.cBuffers = f_->Buffers; }

   private:
    TRecordingSink* f_;
  };

  TRecordingSink() : TKEL_BaseFilter("Recording sink", GUIDFromText("{0D1E2F30-0000-4000-8000-000000000001}")) {
    AddPin(std::make_unique<TInput>(this));
  }
  bool Accepts(const TKEL_MediaType& t) const {
    if (Proposed.Majortype == TGUID{}) return true;
    return t.Majortype == Proposed.Majortype && t.Subtype == Proposed.Subtype;
  }
  HRESULT Take(TKEL_MediaSample& s) {
    std::unique_lock<std::mutex> g(lock_);
    // Counted before the hold: with Hold set, the first delivery gives Arrived 1 while Samples is
    // still empty.
    ++Arrived;
    cv_.notify_all();
    cv_.wait(g, [&] { return !Hold; });
    TSample r;
    r.Data.assign(s.GetPointer(), s.GetPointer() + s.GetActualDataLength());
    s.GetTime(r.Start, r.Stop);
    r.SyncPoint = s.IsSyncPoint;
    Samples.push_back(std::move(r));
    cv_.notify_all();
    // A failing Result is returned only after the sample has been stored.
    return Result;
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    Hold = false;
    cv_.notify_all();
  }
  template <class P>
  bool WaitFor(P p) {
    // The predicate runs with lock_ held, so it may read the fields directly but must not call
    // Release, which would lock the same mutex again.
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::seconds(20), [&] { return p(*this); });
  }
  TKEL_Pin* In() const { return pins_[0].get(); }

  TKEL_MediaType Proposed;  // empty: any type
  int32_t Buffers = 1;
  HRESULT Result = S_OK;
  bool Hold = false;
  int Arrived = 0;
  bool Ended = false;
  std::vector<TSample> Samples;
  std::mutex lock_;
  std::condition_variable cv_;
};
