#pragma once
// The wave editor's devices for tests: the null and WAV-file devices on the test's clock,
// with the player's and recorder's data threads running, and one 10 ms period played.
#include <chrono>
#include <filesystem>
#include <memory>

#include "audio/DirectSound_Manager.h"
#include "audio/SoundTestClock.h"
#include "audio/WaveRecorder.h"
#include "audio/Waveplayer.h"

namespace audiotest {

// Output "WAV file output" writes output; input "WAV file input" plays input.
class TWaveStreamDevices {
 public:
  TWaveStreamDevices(std::shared_ptr<TManualSoundClock> clock, const std::filesystem::path& output,
                     const std::filesystem::path& input)
      : clock_(std::move(clock)) {
    platform::TSoundDeviceOptions options;
    options.UseSoundCards = false;
    options.Clock = clock_;
    options.WavFile = output;
    options.WavInputFile = input;
    manager_ = std::make_unique<TDirectSoundManager>(options);
    TWaveplayer::StartDataThread();
    TWaveRecorder::StartDataThread();
  }
  ~TWaveStreamDevices() {
    TWaveplayer::StopDataThread();
    TWaveRecorder::StopDataThread();
    manager_.reset();
  }
  TDirectSoundManager& Manager() { return *manager_; }
  static bool DataThreadsIdle() {
    return (!TWaveplayer::DataThread() || TWaveplayer::DataThread()->Idle()) &&
           (!TWaveRecorder::DataThread() || TWaveRecorder::DataThread()->Idle());
  }
  // One period of 10 ms; the outputs and the data threads catch up. False on a time-out.
  bool PlayPeriod() {
    using namespace std::chrono_literals;
    return clock_->Advance(10ms) && WaitUntil([] { return platform::WaveOutputsSettled() && DataThreadsIdle(); });
  }

 private:
  std::shared_ptr<TManualSoundClock> clock_;
  std::unique_ptr<TDirectSoundManager> manager_;
};

}  // namespace audiotest
