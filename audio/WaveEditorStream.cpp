/*
 * Moves audio between a wave file and a player or recorder, and keeps an editor view's locator,
 * level meter and scrolling in step with it. Control calls copy the view's marked range and
 * locator into shared atomics. The device callbacks read those and move bufferPos_ on as blocks
 * are read or written. TrackPosition goes the other way: it adds the device position to
 * playStartPos_ and moves the view there. SetActive has to supply a view and a file before Start,
 * Pause or Stop has any effect.
 */
#include "audio/WaveEditorStream.h"

#include <algorithm>
#include <climits>

#include "audio/WaveDatei.h"

namespace {

// A failed exchange reloads old, so the loop ends once value is stored or a peak at least as high
// is already there.
void RaiseTo(std::atomic<int32_t>& peak, int32_t value) {
  int32_t old = peak.load();
  while (value > old && !peak.compare_exchange_weak(old, value)) {
  }
}

}  // namespace

TWaveEditorStream::TWaveEditorStream()
    : player_(std::make_unique<TWaveplayer>()), recorder_(std::make_unique<TWaveRecorder>()) {
  player_->setObjectName("WavePlayer");
  recorder_->setObjectName("WaveRecorder");
  player_->FillWaveDataBlockProc = [this](TWaveplayer* sender, void* data, int32_t size, int32_t& samples,
                                          int32_t& bytes, bool& loop) {
    FeedPlayback(sender, data, size, samples, bytes, loop);
  };
  player_->OnStopPlaying = [this] { PlaybackEnded(); };
  recorder_->FlushWaveDataBlockProc = [this](TWaveRecorder* sender, void* data, int32_t& size) {
    StoreRecordedBlock(sender, data, size);
  };
  recorder_->PausedWaveDataBlockProc = [this](TWaveRecorder* sender, void* data, int32_t& size) {
    ShowInputLevel(sender, data, size);
  };
  recorder_->OnStopRecording = [this] { RecordingEnded(); };
}

// The stop handlers go first, so that stopping cannot run PlaybackEnded or RecordingEnded, which
// call into the view and may restart a loop. The devices are then destroyed before the members
// their data callbacks use.
TWaveEditorStream::~TWaveEditorStream() {
  player_->OnStopPlaying = nullptr;
  recorder_->OnStopRecording = nullptr;
  player_->SetStatus(msStopped);
  recorder_->SetStatus(msStopped);
  player_.reset();
  recorder_.reset();
}

void TWaveEditorStream::SetActive(IWaveEditorView* view, TWaveDatei* file) {
  view_ = view;
  file_ = file;
  streamFile_ = file;
  SyncRange();
}

// Equal start and stop mean that there is no range; FeedPlayback and TrackPosition both test for
// that, so a missing view switches off looping and excluding.
void TWaveEditorStream::SyncRange() {
  if (!view_) {
    rangeStart_ = 0;
    rangeStop_ = 0;
    return;
  }
  rangeStart_ = int32_t(view_->ViewMarkedStart());
  rangeStop_ = int32_t(view_->ViewMarkedStop());
}

// bufferPos_ is the next frame to transfer, while playStartPos_ is the file frame that matches
// device position 0. They start equal, then bufferPos_ advances with each block and playStartPos_
// stays.
void TWaveEditorStream::SetStartPositions(int64_t sample) {
  bufferPos_ = int32_t(sample);
  playStartPos_ = int32_t(sample);
}

void TWaveEditorStream::SetLevels(int32_t left, int32_t right) {
  if (ShowLevels) ShowLevels(left, right);
}

void TWaveEditorStream::SetPlayMode(uint8_t mode) {
  const bool wasPlaying = player_->GetStatus() == msPlaying;
  Stop(false);
  playMode_ = mode;
  if (wasPlaying) Start();
}

void TWaveEditorStream::SetRecordMode(bool on) {
  recordMode_ = on;
  OpenStreamForActiveFile();
}

void TWaveEditorStream::OpenStreamForActiveFile() {
  if (!file_ || !file_->IsOpen()) return;
  const int32_t channels = file_->IsStereo() ? 2 : 1;
  const int32_t rate = int32_t(file_->GetSampleRate());
  if (recordMode_) {
    recorder_->Open(recorder_->GetDevID(), channels, rate);
  } else {
    player_->Open(player_->GetDevID(), channels, rate);
  }
}

void TWaveEditorStream::Start() {
  if (!view_ || !file_) return;
  SyncRange();
  streamFile_ = file_;
  if (recordMode_) {
    if (StopIfSoundPlayerBusy) StopIfSoundPlayerBusy(recorder_->GetDevID());
    if (recorder_->GetStatus() != msRecording) {
      bufferPos_ = int32_t(view_->ViewLocator());
      // Subtracting the recorder's position cancels what it has already counted. With the locator
      // at 10000 and a position of 400 this gives 9600, so TrackPosition starts at 9600 + 400 =
      // 10000.
      playStartPos_ = int32_t(view_->ViewLocator() - int64_t(recorder_->GetPosition()));
      file_->CloseLevelFiles();
      // An inverted interval stands for "nothing written"; the first stored block replaces both
      // ends.
      writtenFrom_ = INT64_MAX;
      writtenTo_ = INT64_MIN;
    }
    recorder_->SetStatus(msRecording);
    if (OnRecordStartStop) OnRecordStartStop(true);
  } else {
    if (StopIfSoundPlayerBusy) StopIfSoundPlayerBusy(player_->GetDevID());
    const TMediaStatus s = player_->GetStatus();
    // A paused player keeps its positions and so resumes where it was; only a closed or stopped
    // one starts from the locator.
    if (s == msClosed || s == msStopped) SetStartPositions(view_->ViewLocator());
    player_->SetStatus(msPlaying);
  }
}

void TWaveEditorStream::Pause() {
  if (!view_ || !file_) return;
  SyncRange();
  streamFile_ = file_;
  if (recordMode_) {
    if (StopIfSoundPlayerBusy) StopIfSoundPlayerBusy(recorder_->GetDevID());
    const TMediaStatus s = recorder_->GetStatus();
    if (s == msStopped || s == msPaused || s == msClosed) SetStartPositions(view_->ViewLocator());
    recorder_->SetStatus(msPaused);
  } else {
    if (player_->GetStatus() == msPaused) return;
    if (StopIfSoundPlayerBusy) StopIfSoundPlayerBusy(player_->GetDevID());
    const TMediaStatus s = player_->GetStatus();
    if (s == msClosed || s == msStopped) SetStartPositions(view_->ViewLocator());
    player_->SetStatus(msPaused);
  }
}

// The recorder's status is read before stopping, since it is lost afterwards, and the written
// range is shown after it to include blocks stored until then. RecordingEnded passes false, so an
// end reported by the recorder does not itself raise OnRecordingStoppedByUser.
void TWaveEditorStream::Stop(bool fromControl) {
  if (!view_ || !file_) return;
  if (recordMode_) {
    const bool wasRecording = recorder_->GetStatus() == msRecording;
    recorder_->SetStatus(msStopped);
    ShowWrittenRange();
    if (wasRecording && fromControl && OnRecordingStoppedByUser) OnRecordingStoppedByUser();
    if (OnRecordStartStop) OnRecordStartStop(false);
  } else {
    player_->SetStatus(msStopped);
  }
  if (file_->IsOpen()) file_->BuildLevelFiles(false);
}

void TWaveEditorStream::ToggleStartStop() {
  const bool running = recordMode_ ? recorder_->GetStatus() == msRecording : player_->GetStatus() == msPlaying;
  if (running) {
    Stop(false);
  } else {
    Start();
  }
}

void TWaveEditorStream::StopAll() {
  if (!view_) return;
  recorder_->SetStatus(msStopped);
  player_->SetStatus(msStopped);
  Stop(true);
}

void TWaveEditorStream::RestartPlaybackAtLocator() {
  if (recordMode_ || !view_) return;
  const TMediaStatus s = player_->GetStatus();
  if (s != msPaused && s != msPlaying) return;
  SyncRange();
  // With the handler detached, this stop cannot run PlaybackEnded, which would move the locator or
  // restart the loop at the range start. It is put back before playback resumes.
  auto ended = std::move(player_->OnStopPlaying);
  player_->OnStopPlaying = nullptr;
  player_->SetStatus(msStopped);
  player_->OnStopPlaying = std::move(ended);
  SetStartPositions(view_->ViewLocator());
  player_->SetStatus(s);
}

void TWaveEditorStream::RestartLoopIfPlaying() {
  SyncRange();
  if (!view_ || recordMode_ || playMode_ != pmLoop || player_->GetStatus() != msPlaying || !player_->IsLooping()) {
    return;
  }
  // The sum can lie beyond the range. With a range of 1000 to 1500, a start of 1000 and a position
  // of 700, p is 1700 and goes back to 1000.
  int64_t p = int64_t(player_->GetPosition()) + playStartPos_.load();
  if (p > rangeStop_.load()) p = rangeStart_.load();
  player_->SetStatus(msStopped);
  SetStartPositions(p);
  player_->SetStatus(msPlaying);
}

void TWaveEditorStream::MoveLocatorByMS(int64_t milliseconds) {
  if (!view_ || !file_) return;
  // Multiplying before dividing keeps the fraction of a second: 250 ms at 44100 Hz gives 11025
  // frames. Negative values move backwards.
  const int64_t delta = milliseconds * int64_t(file_->GetSampleRate()) / 1000;
  if (recordMode_) {
    if (recorder_->GetStatus() == msStopped) view_->SetViewLocator(view_->ViewLocator() + delta);
    return;
  }
  const TMediaStatus s = player_->GetStatus();
  player_->SetStatus(msStopped);
  view_->SetViewLocator(view_->ViewLocator() + delta);
  if (s == msPaused || s == msPlaying) {
    SetStartPositions(view_->ViewLocator());
    player_->SetStatus(s);
  }
}

// ---- Device side ----

void TWaveEditorStream::FeedPlayback(TWaveplayer*, void* waveData, int32_t waveDataSize, int32_t& neueSamples,
                                     int32_t& neueBytes, bool& loopen) {
  // Zeroed first, so that every early return reports an empty block.
  neueSamples = 0;
  neueBytes = 0;
  TWaveDatei* file = streamFile_.load();
  if (!file || !file->IsOpen()) return;
  const int32_t align = std::max<int32_t>(1, file->GetBlockAlign());
  const int32_t c = waveDataSize / align;
  auto* bytes = static_cast<char*>(waveData);
  // Reads n frames to frame offset atFrame of the block. bufferPos_ advances only by the frames
  // actually read, so a short read skips nothing.
  const auto read = [&](int32_t n, int32_t atFrame) {
    if (n <= 0) return 0;
    const int32_t r =
        std::max(0, file->ReadFrames(bufferPos_.load(), n, waveDataSize - atFrame * align, bytes + atFrame * align));
    bufferPos_ += r;
    return r;
  };
  const int32_t s = rangeStart_.load();
  const int32_t e = rangeStop_.load();
  const int32_t pos = bufferPos_.load();
  const uint8_t mode = playMode_.load();
  int32_t total = 0;
  if (mode == pmLoop && s != e) {
    // Before the range, the block is cut at s so that the next one begins exactly there. For s =
    // 1000, pos = 0 and c = 2048, 1000 frames are read.
    if (s > pos && s < pos + c) {
      total = read(s - pos, 0);
    } else if (e > playStartPos_.load() && e <= pos + c) {
      if (pos == s && int64_t(e - s) * align <= waveDataSize) loopen = true;
      total = read(e - pos, 0);
    } else {
      total = read(c, 0);
    }
  } else if (mode == pmExclude && s != e) {
    int32_t capacity = c;
    // Fills one block from both sides of the range. With s = 1000, e = 3000, pos = 0 and c = 2048,
    // it reads 1000 frames, jumps to 3001 and appends 1048 more. Playback that starts inside the
    // range is not cut.
    if (pos <= s && s < pos + c) {
      total = read(s - pos, 0);
      capacity -= total;
      bufferPos_ = e + 1;
    }
    if (capacity > 0) total += read(capacity, total);
  } else {
    total = read(c, 0);
  }
  neueSamples = total;
  neueBytes = total * align;
}

void TWaveEditorStream::PlaybackEnded() {
  if (!view_) return;
  if (playMode_ == pmLoop && HasRange()) {
    player_->SetStatus(msStopped);
    view_->SetViewLocator(rangeStart_.load());
    const int64_t l = view_->ViewLocator();
    if (scrollMode_ != smNone && (l < view_->ViewFirstSample() || l > view_->ViewFirstSample() + view_->ViewSampleCount())) {
      view_->SetViewFirstSample(l - view_->ViewSampleCount() / 2);
    }
    SetStartPositions(l);
    player_->SetStatus(msPlaying);
  } else {
    // The last blocks played since the last refresh: the locator reaches the end.
    TrackPosition();
    Stop(false);
  }
  // A locator at the end of the file returns to 0, so the next Start plays from the beginning.
  if (file_ && view_->ViewLocator() >= file_->GetSampleCount()) view_->SetViewLocator(0);
}

void TWaveEditorStream::RecordingEnded() { Stop(false); }

// waveDataSize comes in as the bytes offered and goes out as the bytes stored, in whole frames; it
// is 0 without an open file.
void TWaveEditorStream::StoreRecordedBlock(TWaveRecorder*, void* waveData, int32_t& waveDataSize) {
  TWaveDatei* file = streamFile_.load();
  if (!file || !file->IsOpen()) {
    waveDataSize = 0;
    return;
  }
  const int32_t align = std::max<int32_t>(1, file->GetBlockAlign());
  const int32_t at = bufferPos_.load();
  const int32_t n = std::max(0, file->WriteFrames(at, waveDataSize / align, waveDataSize, waveData));
  if (n > 0) {
    // Widens the written interval, whose end is exclusive, until ShowWrittenRange collects it.
    // Blocks at 0 and 1024 of 1024 frames each give 0 to 2048.
    int64_t from = writtenFrom_.load();
    while (at < from && !writtenFrom_.compare_exchange_weak(from, at)) {
    }
    int64_t to = writtenTo_.load();
    while (int64_t(at) + n > to && !writtenTo_.compare_exchange_weak(to, int64_t(at) + n)) {
    }
  }
  bufferPos_ += n;
  waveDataSize = n * align;
}

void TWaveEditorStream::ShowInputLevel(TWaveRecorder*, void* waveData, int32_t& waveDataSize) {
  TWaveDatei* file = streamFile_.load();
  if (!file || !file->IsOpen()) return;
  int32_t l = 0;
  int32_t r = 0;
  GetBufferPeaks(*file, l, r, waveDataSize, waveData);
  RaiseTo(inputPeakL_, l);
  RaiseTo(inputPeakR_, r);
}

// Reading and clearing in one exchange keeps a peak that arrives in between from being lost.
void TWaveEditorStream::TakeInputLevel(int32_t& left, int32_t& right) {
  left = inputPeakL_.exchange(0);
  right = inputPeakR_.exchange(0);
}

void TWaveEditorStream::ShowWrittenRange() {
  const int64_t from = writtenFrom_.exchange(INT64_MAX);
  const int64_t to = writtenTo_.exchange(INT64_MIN);
  if (view_ && from < to) view_->ViewInvalidateSamples(from, to);
}

void TWaveEditorStream::TrackPosition() {
  if (!view_ || !file_) return;
  SyncRange();
  ShowWrittenRange();
  const int64_t s = rangeStart_.load();
  const int64_t e = rangeStop_.load();
  const auto position = [&] {
    return int64_t(recordMode_ ? recorder_->GetPosition() : player_->GetPosition()) + playStartPos_.load();
  };
  int64_t p = position();
  if (!recordMode_ && s != e) {
    // Once playback passes s, the start is shifted by the length of the range. With s = 1000, e =
    // 3000 and p = 1200, p becomes 3200. The locator then lies beyond s, so the shift is not
    // repeated on the next refresh.
    if (playMode_ == pmExclude && s < p && s >= view_->ViewLocator()) {
      playStartPos_ += int32_t(e - s);
      p = position();
    } else if (playMode_ == pmLoop && player_->IsLooping() && s < p) {
      // The device position keeps growing over the repeats, so it is folded into the range: for
      // 1000 to 1500, p = 2700 gives 1000 + 1700 % 500 = 1200. The outer s != e test rules out a
      // division by zero.
      p = s + (p - s) % (e - s);
    }
  }
  const bool playing = !recordMode_ && player_->GetStatus() == msPlaying;
  const bool recording = recordMode_ && recorder_->GetStatus() == msRecording;
  if (!playing && !recording) {
    // While monitoring the meter shows the input.
    int32_t l = 0;
    int32_t r = 0;
    if (recordMode_ && recorder_->GetStatus() == msPaused) TakeInputLevel(l, r);
    SetLevels(l, r);
    return;
  }
  if (recording) {
    SetLevels(file_->TakeWritePeakL(), file_->TakeWritePeakR());
  } else {
    int32_t l = 0;
    int32_t r = 0;
    // The locator still holds the previous position, so the meter shows the peak of the stretch
    // passed since then.
    file_->GetRangePeak(l, r, int32_t(p), int32_t(view_->ViewLocator()));
    SetLevels(l, r);
  }
  const int a = view_->ViewPixelOf(view_->ViewLocator());
  int b = view_->ViewPixelOf(p);
  const int w = view_->ViewWidth();
  if (!(a == b && b <= w)) {
    const int64_t n = file_->GetSampleCount();
    if (recording && p >= n - recorder_->GetBlockSize()) {
      if (scrollMode_ != smNone && scrollMode_ <= smSoft) {
        // While the recording is at most two blocks or one second long, the view is left alone.
        // The first refresh after that fits the whole file into the view once, and b is computed
        // again because the scale has changed.
        if (file_->GetFileSize() <= 2 * int64_t(recorder_->GetBlockSize()) || file_->GetLengthMS() <= 1000) {
          recordScroll_ = true;
        } else {
          if (recordScroll_) {
            view_->SetViewSampleCount(n);
            recordScroll_ = false;
            b = view_->ViewPixelOf(p);
          }
          // Scrolls by the distance from the view's right edge to p, so the growing end stays at
          // that edge.
          view_->ViewScrollAndSetLocator(b - view_->ViewPixelOf(view_->ViewFirstSample() + view_->ViewSampleCount()), p);
        }
      }
    } else if (scrollMode_ == smPages) {
      if (b < 0 || b > w) view_->SetViewFirstSample(p);
    } else if (scrollMode_ == smSoft) {
      if (b < 0 || b > w) {
        view_->SetViewFirstSample(p - view_->ViewSampleCount() / 2);
      } else {
        // Scrolling by the pixels moved keeps the locator at the same place on screen while the
        // wave passes under it.
        view_->ViewScrollAndSetLocator(b - a, p);
      }
    } else {
      view_->ViewRepaintPending();
    }
  }
  // Set last, because the exclude test, the peak range and the scroll distance all need the old
  // locator.
  view_->SetViewLocator(p);
}
