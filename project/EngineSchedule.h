#pragma once
// Joins the engine to its scheduled events and its timecode chase: the engine's pass and
// idle tick drive them, and they reach the engine's clock and transport through it.
#include "project/GlobalMedia_Manager.h"
#include "project/TimeSheduleEvent.h"
#include "project/TimecodeChase.h"

class TEngineSchedule : public IEngineScheduleHooks, public ITimecodeChaseEngine {
 public:
  // Installs itself as the engine's schedule hooks; the engine must outlive it.
  explicit TEngineSchedule(TGlobalMediaManager& engine);
  ~TEngineSchedule() override;
  TEngineSchedule(const TEngineSchedule&) = delete;
  TEngineSchedule& operator=(const TEngineSchedule&) = delete;

  TTimeSheduleEventList Schedule;
  TTimecodeChase Chase;

  // IEngineScheduleHooks, called on the engine thread and the idle loop.
  void SignalDueWaitEvent() override { Schedule.SignalDueWaitEvent(); }
  void FireDueScheduleEvents(int64_t now) override { Schedule.FireDueScheduleEvents(now); }
  void ChaseIdleTick(uint32_t nowMs) override { Chase.IdleTick(nowMs); }
  TTimeSheduleEventList* TimeSchedule() override { return &Schedule; }
  bool WaitUntilTick(uint32_t tickMs, int32_t timeoutMs, TWaitableEvent* event) override {
    return Schedule.WaitUntilTick(tickMs, timeoutMs, event);
  }

  // ITimecodeChaseEngine
  int64_t GetPosition() const override { return engine_.GetPosition(); }
  void SetPosition(int64_t position) override { engine_.SetPosition(position); }
  float GetPlaybackRate() const override { return engine_.GetPlaybackRate(); }
  void SetPlaybackRate(float rate) override { engine_.SetPlaybackRate(rate); }
  uint8_t GetTransportState() const override { return engine_.TransportState(); }
  void SetTransportState(uint8_t state) override { engine_.SetTransportState(state); }
  void PauseAt(int64_t position) override { engine_.PauseAt(position); }
  bool IsProjectLoading() const override { return engine_.ProjectLoading.load(); }
  bool HasActiveProject() const override { return engine_.ActiveProject() != nullptr; }
  int64_t GetProjectLength() const override {
    IEngineProject* project = engine_.ActiveProject();
    return project ? project->GetProjectLength() : 0;
  }

 private:
  TGlobalMediaManager& engine_;
};
