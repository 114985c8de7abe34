#pragma once
// The sound output devices the wave players play on: the machine's outputs through
// PortAudio, "Null output" (a thread that plays its buffers in 10 ms periods on absolute
// deadlines, as a sound card would, and drops the sound) and "WAV file output" (the
// same, writing what it plays to a file). The paced devices run on a clock that tests
// replace, so that a test moves time on and every period is played exactly once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoundBuffer.h"

namespace platform {

class TRiffFile;

// Time for the paced devices, in nanoseconds.
class ISoundClock {
 public:
  virtual ~ISoundClock() = default;
  virtual int64_t NowNs() = 0;
  // Blocks until the deadline; false when stop was raised (and Interrupt called).
  virtual bool SleepUntil(int64_t deadlineNs, const std::atomic<bool>& stop) = 0;
  virtual void Interrupt() = 0;
  // A device thread starts or ends its loop (a test clock counts them).
  virtual void ThreadStarted() {}
  virtual void ThreadEnded() {}
};

// The monotonic clock, with absolute sleeps.
class TSteadySoundClock : public ISoundClock {
 public:
  int64_t NowNs() override;
  bool SleepUntil(int64_t deadlineNs, const std::atomic<bool>& stop) override;
  void Interrupt() override;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
};

class TSoundDevice {
 public:
  virtual ~TSoundDevice() = default;
  virtual std::string Description() const = 0;
  virtual std::string Module() const = 0;
  // Opens the device for output; true when it can play.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // True once the device failed while open; it plays nothing more until reopened.
  bool Failed() const { return failed_.load(); }
  // The buffer plays on this device (while it plays) until detached. False when the
  // device cannot take it.
  virtual bool Attach(TSoundBuffer* buffer) = 0;
  virtual void Detach(TSoundBuffer* buffer) = 0;
  // Frequencies a buffer may play at.
  virtual uint32_t MinFrequency() const { return TSoundBuffer::MinFrequency; }
  virtual uint32_t MaxFrequency() const { return TSoundBuffer::MaxFrequency; }
  // Whether the device itself plays that format (a buffer of any other is converted).
  virtual bool SupportsFormat(int32_t /*sampleRate*/, int32_t /*channels*/) const { return true; }
  // The machine's default output.
  virtual bool IsSystemDefault() const { return false; }
  // The clock its renders are timed by (TSoundBuffer::PlayedFramesAt), in nanoseconds.
  virtual int64_t NowNs() const;

 protected:
  std::atomic<bool> failed_{false};
};

// Plays its buffers in fixed periods on its own thread.
class TPacedSoundDevice : public TSoundDevice {
 public:
  static constexpr int32_t PeriodMs = 10;
  TPacedSoundDevice(std::string description, std::shared_ptr<ISoundClock> clock, int32_t sampleRate = 44100);
  ~TPacedSoundDevice() override;
  std::string Description() const override { return description_; }
  std::string Module() const override { return "paced"; }
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return thread_.joinable(); }
  bool Attach(TSoundBuffer* buffer) override;
  void Detach(TSoundBuffer* buffer) override;
  int32_t SampleRate() const { return sampleRate_; }
  int64_t NowNs() const override { return clock_->NowNs(); }
  // Periods played since opening.
  int64_t PeriodsPlayed() const { return periods_.load(); }

 protected:
  // Each period's output (the sum of the playing buffers); anyPlaying false when none
  // played. Called on the device thread.
  virtual void OnPeriod(const int16_t* /*frames*/, int32_t /*count*/, bool /*anyPlaying*/) {}
  virtual bool OnOpen() { return true; }
  virtual void OnClose() {}

 private:
  void Run();

  std::string description_;
  std::shared_ptr<ISoundClock> clock_;
  int32_t sampleRate_;
  std::mutex buffersLock_;  // held for one period's render
  std::vector<TSoundBuffer*> buffers_;
  std::vector<int16_t> mix_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> periods_{0};
  int64_t start_ = 0;
  std::thread thread_;
};

class TNullSoundDevice : public TPacedSoundDevice {
 public:
  explicit TNullSoundDevice(std::shared_ptr<ISoundClock> clock, int32_t sampleRate = 44100)
      : TPacedSoundDevice("Null output", std::move(clock), sampleRate) {}
  std::string Module() const override { return "null"; }
};

// Writes every period in which a buffer played to a 16-bit stereo WAV file, made anew
// on the device's first opening and continued on later ones; the header's sizes are
// kept current.
class TWavFileSoundDevice : public TPacedSoundDevice {
 public:
  TWavFileSoundDevice(std::filesystem::path file, std::shared_ptr<ISoundClock> clock, int32_t sampleRate = 44100)
      : TPacedSoundDevice("WAV file output", std::move(clock), sampleRate), file_(std::move(file)) {}
  ~TWavFileSoundDevice() override { Close(); }
  std::string Module() const override { return file_.string(); }
  const std::filesystem::path& File() const { return file_; }

 protected:
  void OnPeriod(const int16_t* frames, int32_t count, bool anyPlaying) override;
  bool OnOpen() override;
  void OnClose() override;

 private:
  void WriteHeader();
  std::filesystem::path file_;
  std::FILE* out_ = nullptr;
  uint32_t dataBytes_ = 0;
  bool made_ = false;  // the file was made by this device
};

struct TSoundDeviceOptions {
  bool UseSoundCards = true;  // list the PortAudio outputs
  std::shared_ptr<ISoundClock> Clock;  // the steady clock when empty
  // The WAV file output's own clock, as a second sound card has its own crystal (the
  // null output's when empty).
  std::shared_ptr<ISoundClock> FileClock;
  std::filesystem::path WavFile;       // "WAV file output" is listed when set
  std::filesystem::path WavInputFile;  // "WAV file input" is listed when set
  int32_t PacedSampleRate = 44100;
};

// The machine's outputs, then "Null output" and (with a file) "WAV file output". Without
// a sound card the null device comes first.
std::vector<std::unique_ptr<TSoundDevice>> EnumerateSoundDevices(const TSoundDeviceOptions& options);

// ---------------------------------------------------------------------------------------
// Inputs

// Takes captured frames (16-bit, interleaved) on the device's thread or callback.
class ISoundInputSink {
 public:
  virtual ~ISoundInputSink() = default;
  virtual void OnFrames(const int16_t* frames, int32_t count) = 0;
};

class TSoundInputDevice {
 public:
  virtual ~TSoundInputDevice() = default;
  virtual std::string Description() const = 0;
  virtual bool SupportsFormat(int32_t /*sampleRate*/, int32_t /*channels*/) const { return true; }
  virtual bool IsSystemDefault() const { return false; }
  // Captures at that format into sink until Stop; convert lets a device that refuses the
  // rate capture at its own and convert. False when it cannot (or captures already).
  virtual bool Start(int32_t sampleRate, int32_t channels, bool convert, ISoundInputSink* sink) = 0;
  // Once it returns, the sink is called no more.
  virtual void Stop() = 0;
};

// Captures in periods on the clock, as the null output plays: "Null input" gives
// silence, "WAV file input" the frames of its file (from the start on each Start), then
// silence.
class TPacedSoundInputDevice : public TSoundInputDevice {
 public:
  static constexpr int32_t PeriodMs = 10;
  TPacedSoundInputDevice(std::string description, std::shared_ptr<ISoundClock> clock, std::filesystem::path file = {});
  ~TPacedSoundInputDevice() override;
  std::string Description() const override { return description_; }
  bool Start(int32_t sampleRate, int32_t channels, bool convert, ISoundInputSink* sink) override;
  void Stop() override;

 private:
  void Run();
  int32_t ReadFile(int16_t* out, int32_t frames);

  std::string description_;
  std::shared_ptr<ISoundClock> clock_;
  std::filesystem::path file_;
  std::mutex lock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  ISoundInputSink* sink_ = nullptr;
  int32_t rate_ = 44100, channels_ = 2;
  int64_t start_ = 0;
  std::vector<int16_t> period_;
  std::vector<int16_t> fileScratch_;
  // The file's data chunk, read on the device thread.
  std::unique_ptr<class TRiffFile> in_;
  int64_t fileAt_ = 0;
  int64_t fileFramesLeft_ = 0;
  int32_t fileChannels_ = 2;
};

// PortAudio's inputs, then "Null input" and (with a file) "WAV file input". Without a
// sound card the null input comes first.
std::vector<std::unique_ptr<TSoundInputDevice>> EnumerateSoundInputDevices(const TSoundDeviceOptions& options);

}  // namespace platform
