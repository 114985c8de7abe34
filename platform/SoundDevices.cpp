/*
 * Moves sound between buffers or sinks and the devices that play or capture it. A paced device
 * runs a thread that sleeps to absolute deadlines on an ISoundClock and handles one period per
 * wake, mixing its attached buffers or reading a file. PortAudio devices work inside library
 * callbacks instead, with a stream of its own for each attached output buffer. Close and Stop end
 * the thread or streams before they return; until then, or until Detach, the buffers and sinks
 * must stay alive, as the devices hold plain pointers to them.
 */
#include "platform/SoundDevices.h"

#include <portaudio.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/RealTimePriority.h"
#include "platform/RiffFile.h"
#include "platform/ThreadName.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Steady clock

int64_t TSteadySoundClock::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads the same steady clock as TSteadySoundClock, so renders on devices that keep this default
// share a time base with the paced ones.
int64_t TSoundDevice::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A deadline already past returns at once with true, which lets a late device thread run through
// its missed periods without sleeping. A stop raised before the call returns false without
// waiting.
bool TSteadySoundClock::SleepUntil(int64_t deadlineNs, const std::atomic<bool>& stop) {
  const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadlineNs)};
  std::unique_lock<std::mutex> lock(lock_);
  // Several device threads may share one clock, each with its own stop flag. An Interrupt wakes
  // them all, and the predicate sends those whose flag is not raised back to sleep.
  wake_.wait_until(lock, deadline, [&] { return stop.load(); });
  return !stop.load();
}

// The caller raises stop without holding lock_. Passing through the lock first means a sleeper
// either has yet to test stop, and will see it, or is already waiting and gets the notify;
// otherwise the notify could fall between the two and be missed until the deadline.
void TSteadySoundClock::Interrupt() {
  { std::lock_guard<std::mutex> lock(lock_); }
  wake_.notify_all();
}

// ---------------------------------------------------------------------------------------
// Paced devices

TPacedSoundDevice::TPacedSoundDevice(std::string description, std::shared_ptr<ISoundClock> clock, int32_t sampleRate)
    : description_(std::move(description)),
      clock_(clock ? std::move(clock) : std::make_shared<TSteadySoundClock>()),
      sampleRate_(sampleRate) {
  mix_.assign(size_t(sampleRate_ / 1000 * PeriodMs + 1) * 2, 0);
}

TPacedSoundDevice::~TPacedSoundDevice() { Close(); }

// A joinable thread is what marks the device as open, so a second Open changes nothing. OnOpen
// runs before the thread exists, so OnPeriod can count on what it prepared, and its failure leaves
// the device closed.
bool TPacedSoundDevice::Open() {
  if (thread_.joinable()) return true;
  if (!OnOpen()) return false;
  // Close leaves stop_ raised, and a failure from the last session would have Run mark the buffers
  // lost again, so both are cleared before the thread starts.
  failed_.store(false);
  stop_.store(false);
  periods_.store(0);
  // The beat starts now, as the device opens (a test clock counts the thread from here).
  start_ = clock_->NowNs();
  clock_->ThreadStarted();
  thread_ = std::thread([this] { platform::NameThisThread("sound device"); Run(); });
  return true;
}

// stop_ is raised before Interrupt so that the woken thread sees it, and OnClose waits for the
// join because OnPeriod uses the same resources. The device thread itself must not call this, as
// it would join itself.
void TPacedSoundDevice::Close() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  clock_->Interrupt();
  thread_.join();
  clock_->ThreadEnded();
  OnClose();
}

// Works on a closed device too. A buffer attached twice is kept once, so it is not mixed twice
// into a period.
bool TPacedSoundDevice::Attach(TSoundBuffer* buffer) {
  std::lock_guard<std::mutex> lock(buffersLock_);
  if (std::find(buffers_.begin(), buffers_.end(), buffer) == buffers_.end()) buffers_.push_back(buffer);
  return true;
}

// Run holds the same lock while it renders or marks buffers, so once this returns the device
// thread no longer touches the buffer.
void TPacedSoundDevice::Detach(TSoundBuffer* buffer) {
  std::lock_guard<std::mutex> lock(buffersLock_);
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

// Deadlines are counted from start, not from the last wake, so a late wake does not shift the ones
// after it.
void TPacedSoundDevice::Run() {
  RequestRealTimePriority(TRealTimeLevel::High);
  constexpr int64_t kPeriodNs = int64_t(PeriodMs) * 1000000;
  constexpr int64_t kPeriodsPerSecond = 1000 / PeriodMs;
  int64_t start = start_;
  int64_t period = 0;
  // At 22050 Hz the counts alternate between 220 and 221: 1 * 22050 / 100 is 220, and 2 * 22050 /
  // 100 is 441, which leaves 221 for the second period.
  while (clock_->SleepUntil(start + (period + 1) * kPeriodNs, stop_)) {
    // Frames due by the end of each period, so that no rounding adds up.
    const int32_t count = int32_t((period + 1) * sampleRate_ / kPeriodsPerSecond - period * sampleRate_ / kPeriodsPerSecond);
    // From here on start + period * kPeriodNs is the end of the period being played, for the
    // render time and for the stall check alike.
    ++period;
    bool anyPlaying = false;
    std::fill(mix_.begin(), mix_.end(), int16_t(0));
    // A failed device keeps its beat and still calls OnPeriod, with silence and anyPlaying false.
    if (!failed_.load()) {
      std::lock_guard<std::mutex> lock(buffersLock_);
      for (TSoundBuffer* buffer : buffers_) {
        if (!buffer->IsPlaying()) continue;
        anyPlaying = true;
        // The period's frames have played by its end, however late the thread woke.
        buffer->Render(mix_.data(), count, sampleRate_, true, 0, start + period * kPeriodNs);
      }
    }
    OnPeriod(mix_.data(), count, anyPlaying);
    // Tested after OnPeriod so that a failure raised there is handled in the same period. The
    // marking repeats each period until the device closes, so buffers attached later are marked as
    // well.
    if (failed_.load()) {
      // A failed device loses its buffers, so that their players notice.
      std::lock_guard<std::mutex> lock(buffersLock_);
      for (TSoundBuffer* buffer : buffers_) buffer->MarkLost();
    }
    // Counted last: whoever sees the number rise knows that the period's render and OnPeriod are
    // done.
    periods_.fetch_add(1);
    // A machine that stalled for over a second takes up the beat again from now.
    if (clock_->NowNs() - (start + period * kPeriodNs) > 1000000000) {
      // Shorter delays are caught up, so half a second late means about 50 periods back to back.
      // Past a second the missed periods are dropped, and the next deadline is one period from
      // now.
      start = clock_->NowNs();
      period = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------
// WAV file device

namespace {
// Writes the low byte first whatever the machine's own order: 44100 is 0xAC44 and becomes 44 AC 00
// 00 in four bytes.
void PutLE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}
}  // namespace

bool TWavFileSoundDevice::OnOpen() {
  // The sound manager closes idle devices and opens them on the next play (and once more
  // while the program ends): a reopening goes on after what was recorded, so that one
  // run's file keeps all of it.
  if (made_) out_ = std::fopen(file_.c_str(), "r+b");
  // Reached on the first opening, or when the earlier file can no longer be opened. "wb" empties
  // the file, so the byte count restarts with it.
  if (!out_) {
    out_ = std::fopen(file_.c_str(), "wb");
    if (!out_) return false;
    dataBytes_ = 0;
  }
  made_ = true;
  WriteHeader();
  return true;
}

// Rewrites the header in place, then goes back to the end so that the next fwrite appends. Running
// it after each written period keeps the sizes right even if the program ends without closing the
// device.
void TWavFileSoundDevice::WriteHeader() {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // Counts what follows the first 8 bytes: one period of 441 frames is 1764 data bytes, giving
  // 1800 here.
  PutLE(h + 4, 36 + dataBytes_, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE(h + 16, 16, 4);
  PutLE(h + 20, 1, 2);  // PCM
  // Two channels, then the rate, the bytes per second (44100 * 4 = 176400), the bytes per frame
  // and the bits per sample.
  PutLE(h + 22, 2, 2);
  PutLE(h + 24, uint32_t(SampleRate()), 4);
  PutLE(h + 28, uint32_t(SampleRate()) * 4, 4);
  PutLE(h + 32, 4, 2);
  PutLE(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  PutLE(h + 40, dataBytes_, 4);
  std::fseek(out_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, out_);
  std::fseek(out_, 0, SEEK_END);
}

// Periods without a playing buffer are left out, so pauses between sounds take no time in the
// file.
void TWavFileSoundDevice::OnPeriod(const int16_t* frames, int32_t count, bool anyPlaying) {
  if (!out_ || !anyPlaying) return;
  // The file stays below 4 GiB, as its header can count.
  if (uint64_t(dataBytes_) + uint64_t(count) * 4 > 0xFFFFFFF0ull) return;
  // A short write, as on a full disk, fails the device, and Run marks its buffers lost right after
  // this call.
  if (std::fwrite(frames, 4, size_t(count), out_) != size_t(count)) {
    failed_.store(true);
    return;
  }
  dataBytes_ += uint32_t(count) * 4;
  WriteHeader();
  // stdio buffers its output, so an error may first show in the flush; ferror also catches one
  // from the header, whose own write is not checked.
  if (std::fflush(out_) != 0 || std::ferror(out_)) failed_.store(true);
}

// Runs after the thread was joined, so out_ needs no lock. made_ stays set, which makes the next
// OnOpen continue the file.
void TWavFileSoundDevice::OnClose() {
  if (!out_) return;
  WriteHeader();
  std::fclose(out_);
  out_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// PortAudio outputs

namespace {

// PortAudio is initialised while any of its devices exists.
class TPortAudioSession {
 public:
  // The weak pointer lets the session end with its last holder, and the lock keeps two first
  // callers from both initialising. A failed start stores nothing, so a later call tries again.
  static std::shared_ptr<TPortAudioSession> Get() {
    static std::mutex lock;
    static std::weak_ptr<TPortAudioSession> current;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<TPortAudioSession> session = current.lock();
    if (session) return session;
    if (Pa_Initialize() != paNoError) return nullptr;
    session = std::shared_ptr<TPortAudioSession>(new TPortAudioSession);
    current = session;
    return session;
  }
  ~TPortAudioSession() { Pa_Terminate(); }

 private:
  TPortAudioSession() = default;
};

class TPortAudioSoundDevice : public TSoundDevice {
 public:
  TPortAudioSoundDevice(std::shared_ptr<TPortAudioSession> session, PaDeviceIndex index, std::string description,
                        std::string module, double sampleRate)
      : session_(std::move(session)),
        index_(index),
        description_(std::move(description)),
        module_(std::move(module)),
        sampleRate_(sampleRate) {}
  // Close runs before session_ is released, so the streams are gone before Pa_Terminate can run.
  ~TPortAudioSoundDevice() override { Close(); }
  std::string Description() const override { return description_; }
  std::string Module() const override { return module_; }
  bool SupportsFormat(int32_t sampleRate, int32_t channels) const override {
    PaStreamParameters params{index_, channels, paInt16, 0, nullptr};
    return Pa_IsFormatSupported(nullptr, &params, sampleRate) == paFormatIsSupported;
  }
  bool IsSystemDefault() const override { return index_ == Pa_GetDefaultOutputDevice(); }
  // Only checks that the device takes 16-bit stereo at its rate; no stream runs until Attach.
  bool Open() override {
    std::lock_guard<std::mutex> lock(lock_);
    if (open_) return true;
    PaStreamParameters params{index_, 2, paInt16, 0, nullptr};
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return false;
    if (Pa_IsFormatSupported(nullptr, &params, sampleRate_) != paFormatIsSupported) return false;
    failed_.store(false);
    open_ = true;
    return true;
  }
  // The streams are taken out under the lock but shut outside it, because stopping one waits for
  // its callback and would hold up IsOpen and Attach meanwhile.
  void Close() override {
    std::vector<std::unique_ptr<TStream>> streams;
    {
      std::lock_guard<std::mutex> lock(lock_);
      streams.swap(streams_);
      open_ = false;
    }
    for (auto& s : streams) s->Shut();
  }
  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(lock_);
    return open_;
  }
  bool Attach(TSoundBuffer* buffer) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (!open_) return false;
    for (auto& s : streams_)
      if (s->buffer == buffer) return true;
    // Kept on the heap, because PortAudio holds this address as the callback's user data and it
    // must not move when streams_ grows.
    auto stream = std::make_unique<TStream>();
    stream->buffer = buffer;
    stream->device = this;
    stream->rate = int32_t(sampleRate_);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    PaStreamParameters params{index_, 2, paInt16, info ? info->defaultLowOutputLatency : 0.05, nullptr};
    if (Pa_OpenStream(&stream->stream, nullptr, &params, sampleRate_, paFramesPerBufferUnspecified, paNoFlag,
                      &TStream::Callback, stream.get()) != paNoError)
      return false;
    // Set before the stream starts, as the callback reads it without a lock. A latency of 0.02 s
    // at 44100 Hz makes 882 frames; without stream info it stays 0.
    if (const PaStreamInfo* si = Pa_GetStreamInfo(stream->stream))
      stream->latencyFrames = int64_t(si->outputLatency * sampleRate_);
    // PortAudio accepts this callback only while the stream is stopped, hence between opening and
    // starting.
    Pa_SetStreamFinishedCallback(stream->stream, &TStream::Finished);
    if (Pa_StartStream(stream->stream) != paNoError) {
      Pa_CloseStream(stream->stream);
      return false;
    }
    streams_.push_back(std::move(stream));
    return true;
  }
  // Once this returns the stream is closed and its callback no longer uses the buffer. A buffer
  // that is not attached is ignored.
  void Detach(TSoundBuffer* buffer) override {
    std::unique_ptr<TStream> gone;
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (auto it = streams_.begin(); it != streams_.end(); ++it)
        if ((*it)->buffer == buffer) {
          gone = std::move(*it);
          streams_.erase(it);
          break;
        }
    }
    if (gone) gone->Shut();
  }

 private:
  struct TStream {
    PaStream* stream = nullptr;
    TSoundBuffer* buffer = nullptr;
    TPortAudioSoundDevice* device = nullptr;
    int32_t rate = 44100;
    int64_t latencyFrames = 0;
    std::atomic<bool> closing{false};
    // closing goes up first, because stopping a stream also calls Finished, which would otherwise
    // mark the buffer lost and the device failed.
    void Shut() {
      closing.store(true);
      Pa_StopStream(stream);
      Pa_CloseStream(stream);
    }
    static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
      // Takes no device lock: Attach holds lock_ while it starts the stream, and this may run
      // before Attach returns.
      auto* self = static_cast<TStream*>(user);
      self->buffer->Render(static_cast<int16_t*>(output), int32_t(frames), self->rate, false, self->latencyFrames,
                           self->device->NowNs());
      return paContinue;
    }
    // A stream that ends without being shut lost its device.
    static void Finished(void* user) {
      auto* self = static_cast<TStream*>(user);
      if (self->closing.load()) return;
      self->buffer->MarkLost();
      self->device->failed_.store(true);
    }
  };

  std::shared_ptr<TPortAudioSession> session_;
  PaDeviceIndex index_;
  std::string description_, module_;
  double sampleRate_;
  mutable std::mutex lock_;
  bool open_ = false;
  std::vector<std::unique_ptr<TStream>> streams_;
};

}  // namespace

// When PortAudio does not start, its devices are skipped and the paced ones are still listed.
std::vector<std::unique_ptr<TSoundDevice>> EnumerateSoundDevices(const TSoundDeviceOptions& options) {
  std::vector<std::unique_ptr<TSoundDevice>> devices;
  if (options.UseSoundCards) {
    if (std::shared_ptr<TPortAudioSession> session = TPortAudioSession::Get()) {
      const PaDeviceIndex count = Pa_GetDeviceCount();
      for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        // Open and Attach ask for two channels, so outputs with fewer are left out.
        if (!info || info->maxOutputChannels < 2) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        devices.push_back(std::make_unique<TPortAudioSoundDevice>(
            session, i, info->name ? info->name : "", api && api->name ? api->name : "", info->defaultSampleRate));
      }
    }
  }
  std::shared_ptr<ISoundClock> clock = options.Clock ? options.Clock : std::make_shared<TSteadySoundClock>();
  devices.push_back(std::make_unique<TNullSoundDevice>(clock, options.PacedSampleRate));
  if (!options.WavFile.empty())
    devices.push_back(std::make_unique<TWavFileSoundDevice>(options.WavFile, options.FileClock ? options.FileClock : clock,
                                                            options.PacedSampleRate));
  return devices;
}

// ---------------------------------------------------------------------------------------
// Inputs

TPacedSoundInputDevice::TPacedSoundInputDevice(std::string description, std::shared_ptr<ISoundClock> clock,
                                               std::filesystem::path file)
    : description_(std::move(description)),
      clock_(clock ? std::move(clock) : std::make_shared<TSteadySoundClock>()),
      file_(std::move(file)) {}

TPacedSoundInputDevice::~TPacedSoundInputDevice() { Stop(); }

// Refuses a second Start while capturing. A file that cannot be used does not make it fail; in_
// then stays empty.
bool TPacedSoundInputDevice::Start(int32_t sampleRate, int32_t channels, bool, ISoundInputSink* sink) {
  std::lock_guard<std::mutex> lock(lock_);
  if (thread_.joinable() || !sink || sampleRate < 1 || channels < 1 || channels > 2) return false;
  sink_ = sink;
  rate_ = sampleRate;
  channels_ = channels;
  // The two extra frames cover the rounding in Run: 22050 Hz gives room for 222 frames, and the
  // largest period has 221.
  period_.assign(size_t(sampleRate / (1000 / PeriodMs) + 2) * size_t(channels), 0);
  in_.reset();
  fileFramesLeft_ = 0;
  if (!file_.empty()) {
    // The frames of the data chunk; a file that does not read gives silence.
    auto riff = std::make_unique<TRiffFile>();
    TRiffChunk wave, fmt, data;
    uint8_t f[16] = {};
    if (riff->Open(file_, TRiffOpenMode::ReadOnly) && riff->Descend(wave, RiffCode("RIFF"), nullptr, RiffCode("WAVE")) &&
        riff->Descend(fmt, RiffCode("fmt "), &wave) && riff->ReadAt(fmt.DataOffset, f, 16) == 16 &&
        (f[0] | f[1] << 8) == 1 && (f[14] | f[15] << 8) == 16 && riff->Descend(data, RiffCode("data"), &wave)) {
      fileChannels_ = std::clamp(int32_t(f[2] | f[3] << 8), 1, 2);
      fileAt_ = data.DataOffset;
      // Two bytes per sample and channel: a stereo chunk of 176400 bytes holds 44100 frames.
      fileFramesLeft_ = int64_t(data.Size) / (2 * fileChannels_);
      // Room for as many frames as period_ has, but in the file's channel count.
      fileScratch_.assign(period_.size() / size_t(channels) * size_t(fileChannels_), 0);
      in_ = std::move(riff);
    }
  }
  stop_.store(false);
  start_ = clock_->NowNs();
  clock_->ThreadStarted();
  thread_ = std::thread([this] { platform::NameThisThread("sound device"); Run(); });
  return true;
}

// Can hold lock_ through the join because Run never takes it. The file and sink are dropped only
// after the thread that uses them has ended. A sink must not call this from OnFrames, which runs
// on that thread.
void TPacedSoundInputDevice::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!thread_.joinable()) return;
  stop_.store(true);
  clock_->Interrupt();
  thread_.join();
  clock_->ThreadEnded();
  in_.reset();
  sink_ = nullptr;
}

// Fills only the frames it could read and leaves the rest of out alone; Run has zeroed it, so a
// file ending within a period goes over into silence.
int32_t TPacedSoundInputDevice::ReadFile(int16_t* out, int32_t frames) {
  if (!in_ || fileFramesLeft_ <= 0) return 0;
  const int32_t want = int32_t(std::min<int64_t>(frames, fileFramesLeft_));
  const int64_t got = in_->ReadAt(fileAt_, fileScratch_.data(), int64_t(want) * 2 * fileChannels_);
  const int32_t n = got > 0 ? int32_t(got / (2 * fileChannels_)) : 0;
  fileAt_ += int64_t(n) * 2 * fileChannels_;
  // A short read ends the file for good, so later periods do not try again.
  fileFramesLeft_ = n < want ? 0 : fileFramesLeft_ - n;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t* from = fileScratch_.data() + size_t(i) * size_t(fileChannels_);
    if (channels_ == fileChannels_) {
      for (int32_t c = 0; c < channels_; ++c) out[size_t(i) * size_t(channels_) + size_t(c)] = from[c];
    } else if (channels_ == 1) {
      // Averaged in 32 bits: 30000 and 20000 add up to 50000, beyond 16 bits, but give 25000.
      out[i] = int16_t((int32_t(from[0]) + from[1]) / 2);
    } else {
      out[2 * size_t(i)] = out[2 * size_t(i) + 1] = from[0];
    }
  }
  return n;
}

void TPacedSoundInputDevice::Run() {
  constexpr int64_t kPeriodNs = int64_t(PeriodMs) * 1000000;
  constexpr int64_t kPeriodsPerSecond = 1000 / PeriodMs;
  int64_t start = start_;
  int64_t period = 0;
  while (clock_->SleepUntil(start + (period + 1) * kPeriodNs, stop_)) {
    const int32_t count = int32_t((period + 1) * rate_ / kPeriodsPerSecond - period * rate_ / kPeriodsPerSecond);
    ++period;
    std::fill(period_.begin(), period_.end(), int16_t(0));
    ReadFile(period_.data(), count);
    // Below 100 Hz some periods hold no frame: at 50 Hz the counts go 0, 1, 0, 1.
    if (count > 0) sink_->OnFrames(period_.data(), count);
    if (clock_->NowNs() - (start + period * kPeriodNs) > 1000000000) {
      // The file position is not touched, so after a stall the file goes on where it was.
      start = clock_->NowNs();
      period = 0;
    }
  }
}

namespace {

// A PortAudio input; a rate the device refuses is captured at the device's own and
// converted, where the caller allows it.
class TPortAudioInputDevice : public TSoundInputDevice {
 public:
  TPortAudioInputDevice(std::shared_ptr<TPortAudioSession> session, PaDeviceIndex index, std::string description)
      : session_(std::move(session)), index_(index), description_(std::move(description)) {}
  ~TPortAudioInputDevice() override { Stop(); }
  std::string Description() const override { return description_; }
  bool SupportsFormat(int32_t sampleRate, int32_t channels) const override {
    PaStreamParameters params{index_, channels, paInt16, 0, nullptr};
    return Pa_IsFormatSupported(&params, nullptr, sampleRate) == paFormatIsSupported;
  }
  bool IsSystemDefault() const override { return index_ == Pa_GetDefaultInputDevice(); }
  bool Start(int32_t sampleRate, int32_t channels, bool convert, ISoundInputSink* sink) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (stream_ || !sink || channels < 1 || channels > 2) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return false;
    double deviceRate = sampleRate;
    if (!SupportsFormat(sampleRate, channels)) {
      if (!convert || !SupportsFormat(int32_t(info->defaultSampleRate), channels)) return false;
      deviceRate = info->defaultSampleRate;
    }
    // The callback may run before Start returns, so all it reads is set before the stream is
    // opened.
    sink_ = sink;
    channels_ = channels;
    // Output rate over input rate, as libsamplerate expects: 8000 Hz wanted from a 48000 Hz device
    // gives 1/6.
    ratio_ = double(sampleRate) / deviceRate;
    if (deviceRate != double(sampleRate)) {
      int error = 0;
      src_ = src_new(SRC_SINC_FASTEST, channels, &error);
      if (!src_) return false;
      // Room for a generous callback; larger ones are taken in pieces.
      in_.assign(size_t(kPiece) * size_t(channels), 0.0f);
      // At a ratio of 1/6 this is 4096 / 6 + 16, or 698 whole frames for each channel.
      out_.assign(size_t(double(kPiece) * ratio_ + 16) * size_t(channels), 0.0f);
      converted_.assign(out_.size(), 0);
    }
    PaStreamParameters params{index_, channels, paInt16, info->defaultLowInputLatency, nullptr};
    if (Pa_OpenStream(&stream_, &params, nullptr, deviceRate, paFramesPerBufferUnspecified, paNoFlag, &Callback, this) !=
            paNoError ||
        Pa_StartStream(stream_) != paNoError) {
      // Set here only when opening worked and starting did not. It must return to null, or the
      // next Start would be refused.
      if (stream_) Pa_CloseStream(stream_);
      stream_ = nullptr;
      Release();
      return false;
    }
    return true;
  }
  // Stopping and closing the stream ends the callbacks, and only then may Release delete the
  // converter and clear the sink they use.
  void Stop() override {
    std::lock_guard<std::mutex> lock(lock_);
    if (!stream_) return;
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    Release();
  }

 private:
  static constexpr int32_t kPiece = 4096;
  void Release() {
    if (src_) src_delete(src_);
    src_ = nullptr;
    sink_ = nullptr;
  }
  static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<TPortAudioInputDevice*>(user);
    const auto* samples = static_cast<const int16_t*>(input);
    if (!samples) return paContinue;
    if (!self->src_) {
      self->sink_->OnFrames(samples, int32_t(frames));
      return paContinue;
    }
    // If the converter takes all it is offered, a callback of 10000 frames goes through as 4096,
    // 4096 and 1808.
    for (unsigned long done = 0; done < frames;) {
      const int32_t piece = int32_t(std::min<unsigned long>(kPiece, frames - done));
      const size_t n = size_t(piece) * size_t(self->channels_);
      src_short_to_float_array(samples + done * size_t(self->channels_), self->in_.data(), int(n));
      // Zeroing leaves end_of_input at 0, so the converter keeps its tail and joins the next piece
      // on without a gap.
      SRC_DATA d{};
      d.data_in = self->in_.data();
      d.input_frames = piece;
      d.data_out = self->out_.data();
      d.output_frames = long(self->out_.size() / size_t(self->channels_));
      d.src_ratio = self->ratio_;
      if (src_process(self->src_, &d) != 0) break;
      src_float_to_short_array(self->out_.data(), self->converted_.data(), int(d.output_frames_gen * self->channels_));
      // The converter can take input and give nothing yet; the sink is not called then.
      if (d.output_frames_gen > 0) self->sink_->OnFrames(self->converted_.data(), int32_t(d.output_frames_gen));
      // Input the converter left over is offered again. Moving on by at least one frame makes sure
      // the loop ends.
      done += std::max<long>(1, d.input_frames_used);
    }
    return paContinue;
  }

  std::shared_ptr<TPortAudioSession> session_;
  PaDeviceIndex index_;
  std::string description_;
  std::mutex lock_;
  PaStream* stream_ = nullptr;
  ISoundInputSink* sink_ = nullptr;
  int32_t channels_ = 2;
  double ratio_ = 1.0;
  SRC_STATE* src_ = nullptr;
  std::vector<float> in_, out_;
  std::vector<int16_t> converted_;
};

}  // namespace

std::vector<std::unique_ptr<TSoundInputDevice>> EnumerateSoundInputDevices(const TSoundDeviceOptions& options) {
  std::vector<std::unique_ptr<TSoundInputDevice>> devices;
  if (options.UseSoundCards) {
    if (std::shared_ptr<TPortAudioSession> session = TPortAudioSession::Get()) {
      const PaDeviceIndex count = Pa_GetDeviceCount();
      for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        // One channel is enough here, as Start checks the channel count it is asked for.
        if (!info || info->maxInputChannels < 1) continue;
        devices.push_back(std::make_unique<TPortAudioInputDevice>(session, i, info->name ? info->name : ""));
      }
    }
  }
  std::shared_ptr<ISoundClock> clock = options.Clock ? options.Clock : std::make_shared<TSteadySoundClock>();
  devices.push_back(std::make_unique<TPacedSoundInputDevice>("Null input", clock));
  if (!options.WavInputFile.empty())
    devices.push_back(std::make_unique<TPacedSoundInputDevice>("WAV file input", options.FileClock ? options.FileClock : clock,
                                                               options.WavInputFile));
  return devices;
}

}  // namespace platform
