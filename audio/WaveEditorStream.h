#pragma once
// The wave editor's transport apart from its window: plays the active file straight,
// looping the marked range or skipping it, records into it, and tracks the play or record
// position on the view.
//
// Threads: the feed runs on the player's data thread (and on the user-interface thread
// while priming), the recorder's blocks on the recorder's data thread. Those two touch only
// the file the stream started on and this object's atomics: the marked range as the
// user-interface thread last handed it over, the buffer position, the range written and
// the input peaks. Everything else, the view included, belongs to the user-interface
// thread, which shows the written range and the peaks from its refresh.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/WaveRecorder.h"
#include "audio/Waveplayer.h"

class TWaveDatei;

// What the transport needs of the active sheet's waveform control.
class IWaveEditorView {
 public:
  virtual ~IWaveEditorView() = default;
  virtual int64_t ViewLocator() const = 0;
  virtual void SetViewLocator(int64_t sample) = 0;
  virtual int64_t ViewMarkedStart() const = 0;
  virtual int64_t ViewMarkedStop() const = 0;
  virtual int64_t ViewFirstSample() const = 0;
  virtual void SetViewFirstSample(int64_t sample) = 0;
  virtual int64_t ViewSampleCount() const = 0;  // samples shown
  virtual void SetViewSampleCount(int64_t samples) = 0;
  virtual int ViewPixelOf(int64_t sample) const = 0;
  virtual int ViewWidth() const = 0;
  virtual int32_t ViewScrollAndSetLocator(int32_t pixels, int64_t sample) = 0;
  virtual void ViewInvalidateSamples(int64_t fromSample, int64_t toSample) = 0;
  virtual void ViewRepaintPending() = 0;
};

class TWaveEditorStream {
 public:
  enum : uint8_t { pmNormal = 0, pmLoop = 1, pmExclude = 2 };
  enum : uint8_t { smNone = 0, smPages = 1, smSoft = 2 };

  TWaveEditorStream();
  ~TWaveEditorStream();

  TWaveplayer& Player() { return *player_; }
  TWaveRecorder& Recorder() { return *recorder_; }

  // The active sheet's view and file (null: no active sheet). Stop first.
  void SetActive(IWaveEditorView* view, TWaveDatei* file);
  TWaveDatei* ActiveFile() const { return file_; }

  void SetPlayMode(uint8_t mode);
  uint8_t GetPlayMode() const { return playMode_; }
  void SetScrollMode(uint8_t mode) { scrollMode_ = mode; }
  uint8_t GetScrollMode() const { return scrollMode_; }
  // Stores the mode and opens the device of the mode for the active file; the caller stops
  // and closes the recorder first.
  void SetRecordMode(bool on);
  bool GetRecordMode() const { return recordMode_; }
  void OpenStreamForActiveFile();

  // ---- Transport (user-interface thread) ----
  void Start();
  void Pause();
  // fromControl: the operator's stop (a running recording then leaves record mode).
  void Stop(bool fromControl);
  void ToggleStartStop();
  void StopAll();
  void RestartPlaybackAtLocator();
  void RestartLoopIfPlaying();
  void MoveLocatorByMS(int64_t milliseconds);
  // Follows the play or record position on the view and shows what the recorder wrote.
  void TrackPosition();

  // BufferPos and PlayStartPos: where the feed reads next and the stream's position starts.
  void SetStartPositions(int64_t sample);
  int32_t GetPlayStartPos() const { return playStartPos_.load(); }
  int32_t GetBufferPos() const { return bufferPos_.load(); }
  bool RecordScrollWaiting() const { return recordScroll_; }
  // Input peaks measured while monitoring, since the last call.
  void TakeInputLevel(int32_t& left, int32_t& right);

  // The engine's check that frees a device a show player holds.
  std::function<void(uint32_t devID)> StopIfSoundPlayerBusy;
  // The level meter (user-interface thread).
  std::function<void(int32_t left, int32_t right)> ShowLevels;
  // The operator stopped a running recording: the window leaves record mode.
  std::function<void()> OnRecordingStoppedByUser;
  // A recording starts (true) or record mode's stop runs (false).
  std::function<void(bool recording)> OnRecordStartStop;

  // ---- The device side (public for the player and recorder) ----
  void FeedPlayback(TWaveplayer* sender, void* waveData, int32_t waveDataSize, int32_t& neueSamples,
                    int32_t& neueBytes, bool& loopen);
  void PlaybackEnded();
  void RecordingEnded();
  void StoreRecordedBlock(TWaveRecorder* sender, void* waveData, int32_t& waveDataSize);
  void ShowInputLevel(TWaveRecorder* sender, void* waveData, int32_t& waveDataSize);

 private:
  // Hands the view's marked range to the device side.
  void SyncRange();
  bool HasRange() const { return rangeStart_.load() != rangeStop_.load(); }
  void ShowWrittenRange();
  void SetLevels(int32_t left, int32_t right);

  std::unique_ptr<TWaveplayer> player_;
  std::unique_ptr<TWaveRecorder> recorder_;
  IWaveEditorView* view_ = nullptr;
  TWaveDatei* file_ = nullptr;
  // The file the running stream reads or writes.
  std::atomic<TWaveDatei*> streamFile_{nullptr};
  std::atomic<int32_t> playStartPos_{0};
  std::atomic<int32_t> bufferPos_{0};
  std::atomic<int32_t> rangeStart_{0};
  std::atomic<int32_t> rangeStop_{0};
  std::atomic<uint8_t> playMode_{pmNormal};
  uint8_t scrollMode_ = smNone;
  bool recordMode_ = false;
  bool recordScroll_ = false;
  // Written since the refresh took it: first and one past the last sample (from > to: none).
  std::atomic<int64_t> writtenFrom_{INT64_MAX};
  std::atomic<int64_t> writtenTo_{INT64_MIN};
  std::atomic<int32_t> inputPeakL_{0};
  std::atomic<int32_t> inputPeakR_{0};
};
