#pragma once
// An engine for the timecode chase that only keeps what it is told: position, rate and
// transport state, with a project of an hour always there and never loading.
#include <cstdint>

#include "project/TimecodeChase.h"

struct TStillChaseEngine : ITimecodeChaseEngine {
  int64_t position = 0;
  float rate = 1.0f;
  uint8_t state = 1;
  int64_t GetPosition() const override { return position; }
  void SetPosition(int64_t p) override { position = p; }
  float GetPlaybackRate() const override { return rate; }
  void SetPlaybackRate(float r) override { rate = r; }
  uint8_t GetTransportState() const override { return state; }
  void SetTransportState(uint8_t s) override { state = s; }
  void PauseAt(int64_t p) override { position = p, state = 2; }
  bool IsProjectLoading() const override { return false; }
  bool HasActiveProject() const override { return true; }
  int64_t GetProjectLength() const override { return 3600LL * 10'000'000; }
};
