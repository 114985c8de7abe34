#pragma once
// The audio of a media object in the show mix: a reader decodes the object's audio on its
// own graph (no reference clock) into a buffer that holds the stretch of source time the
// mixer wants for the current block, and adds it, at the mixer's rate and the object's
// playback rate, into the master buffer. The reader manager keeps one reader per load
// command near the mix position.
//
// Threads: the reader's own thread builds, seeks and runs its graph; the graph's decode
// thread delivers samples into the reader's sink under the buffer lock; the mixing threads
// call PrepareRange and MixInto (buffer lock, waits bounded by the deadline and the abort
// flag); the look-ahead thread attaches objects and calls the manager. Readers are created
// and freed outside the manager's lock, since both wait for threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/KEL_Locks.h"
#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Player.h"

struct TKEL_MixFormat {
  int32_t SampleRate = 44100;
  int32_t Channels = 2;
};

class TKEL_AudioStreamReaderManager;

// Where readers get their sources: the media analysis and FFmpeg's graph, unless the
// manager is given another.
class IKEL_ReaderSource {
 public:
  virtual ~IKEL_ReaderSource() = default;
  // Analyses the reader's copy before its graph opens.
  virtual HRESULT Analyse(TKEL_MediaInformator& informator, TKEL_streamingMEDIA_Player_BaseClass* player) = 0;
  virtual std::unique_ptr<IKEL_MediaGraph> MakeGraph() = 0;
};

// A manual-reset event of the reader; waits count on the master tick.
class TKEL_ReaderEvent {
 public:
  explicit TKEL_ReaderEvent(bool set = false) : set_(set) {}
  void Set();
  void Reset();
  bool IsSet();
  // True when this event (or other, when given) is set within the time; false on time-out
  // or when abort becomes true.
  static int32_t WaitAny(TKEL_ReaderEvent* a, TKEL_ReaderEvent* b, uint32_t timeoutMs,
                         const std::atomic<bool>* abort = nullptr);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_;
};

class TKEL_AudioStreamReader final : public TKEL_streamingMEDIA_Player_BaseClass, private IKEL_MediaSink {
 public:
  static constexpr int32_t kStateActive = 1;

  TKEL_AudioStreamReader(TKEL_AudioStreamReaderManager* manager, TKEL_StreamingMediaDataObject* object,
                         const void* key, int32_t address, int32_t state);
  ~TKEL_AudioStreamReader() override;  // ends the thread and joins it, then releases the objects

  // Player operations as a reader answers them.
  bool IsReady() override { return true; }
  void SetMediaDataObject(TKEL_StreamingMediaDataObject* object) override;
  TKEL_StreamingMediaDataObject* GetMediaDataObject() override;
  void RequestRestart() override {}
  bool WaitUntilRunning(uint32_t) override { return true; }
  void Lock() override {}
  void Unlock() override {}
  void TriggerResync(bool) override {}

  // The mixer's side, for every block.
  bool PrepareRange(int32_t playerIndex, const TKEL_MixFormat& format, const std::atomic<bool>& abort,
                    uint32_t deadline, int64_t blockEnd, int64_t blockStart);
  int32_t MixInto(int32_t playerIndex, int32_t* master, const std::atomic<bool>& abort, uint32_t deadline,
                  double gain, int32_t frames, const TKEL_MixFormat& format, int32_t capacity);
  bool IsIncomplete();

  // The copy equals the object, positions included.
  bool CopyEquals(TKEL_StreamingMediaDataObject* object);
  bool CopyHasAudio();
  bool GraphFailed() const { return graphFailed_.load(); }
  bool GraphReady() const { return graphReady_.load(); }
  int32_t SeekCount() const { return seekCount_.load(); }

  const void* const Key;
  std::atomic<int32_t> Address;
  std::atomic<int32_t> State;
  std::atomic<uint32_t> LastTouched{0};

 private:
  void Execute();
  void LoadAttachedObject();
  bool BuildReaderGraph();
  void Seek(int64_t position);
  void TearDown();
  bool SeekIsPreRolled() const;

  // IKEL_MediaSink, on the graph's decode thread.
  bool AcceptAudioFormat(const TKEL_AudioSampleFormat& format) override;
  bool ReceiveAudio(const TKEL_AudioSample& sample, const std::atomic<bool>& cancel) override;
  void EndOfStream() override;
  void BeginFlush() override { flushing_ = true; }
  void EndFlush() override { flushing_ = false; }
  bool Convert(const TKEL_MixFormat& format);

  TKEL_AudioStreamReaderManager* manager_;
  std::unique_ptr<TKEL_StreamingMediaDataObject> copy_;
  TKEL_StreamingMediaDataObject* attached_ = nullptr;
  std::recursive_mutex objectLock_;

  TKEL_ReaderEvent finished_, idle_, objectChanged_, work_, complete_{true};
  std::atomic<bool> destroying_{false}, terminated_{false};
  std::atomic<bool> graphReady_{false}, graphFailed_{false};
  std::atomic<bool> flushing_{false}, endOfStream_{false};
  std::atomic<bool> seekPending_{true};
  std::atomic<int32_t> seekCount_{0};
  bool firstSeek_ = true;
  // Made by the reader's thread; other threads reach it under graphLock_.
  std::unique_ptr<IKEL_MediaGraph> graph_;
  std::mutex graphLock_;

  // Guarded by bufferLock_.
  std::mutex bufferLock_;
  std::condition_variable wantedChanged_;
  TKEL_AudioSampleFormat input_;
  TKEL_MixFormat output_;
  int64_t duration_ = 0;
  int64_t currentPosition_ = -1;
  int64_t offset_ = 0, blockLength_ = 0, wantedStart_ = 0, wantedEnd_ = 0;
  double rate_ = 1.0;
  int64_t previousStart_ = 0, previousEnd_ = 0;
  std::vector<uint8_t> previous_;
  int64_t seekBase_ = 0;
  std::vector<int16_t> converted_;
  int32_t convertedFrames_ = 0;
  std::vector<uint8_t> raw_;
  int64_t bufferedStart_ = 0, bufferedEnd_ = 0;
  int64_t rawOrigin_ = 0, rawTrimmedFrames_ = 0;  // the buffered start, kept exact over trims
  int64_t received_ = 0;
  int64_t nextFrame_ = INT64_MIN;  // where the last mix ended, in mix frames of source time
  bool convertedFlag_ = false, completeFlag_ = false, prepared_ = false;
  std::thread thread_;
};

class TKEL_AudioStreamReaderManager {
 public:
  // Null: the media analysis and FFmpeg's graph.
  explicit TKEL_AudioStreamReaderManager(IKEL_ReaderSource* source = nullptr);
  ~TKEL_AudioStreamReaderManager();  // frees every reader
  IKEL_ReaderSource& Source() const;

  bool Lock(uint32_t timeoutMs);
  void Unlock();
  int32_t Count();
  TKEL_AudioStreamReader* GetReader(int32_t index);
  // A reader for the command's media object, made or updated; false when the object has no
  // audio to play (an existing reader is freed then).
  bool PrepareReader(int32_t state, int32_t address, uint32_t passTick, TKEL_StreamingMediaDataObject* object,
                     const void* command);
  // Frees the readers the pass with this tick did not touch.
  void ReleaseUnused(uint32_t passTick);
  void Remove(TKEL_AudioStreamReader* reader);
  void Clear();

  // Steps 7 and 11 of mixing one block, for the caller that holds this manager's lock: each
  // reader is told the block's range, then the active ones add their audio. hasData when one
  // added frames; incomplete when a prepared reader's stretch was not complete.
  void MixBlock(int32_t playerIndex, int32_t* master, int32_t frames, const TKEL_MixFormat& format,
                int64_t blockStart, int64_t blockEnd, double gain, const std::atomic<bool>& abort,
                uint32_t deadline, bool& hasData, bool& incomplete);

 private:
  // Re-entrant and timed, on the system's own owner lock (the library's timed mutex waits
  // through a call the thread checker cannot follow).
  class TLock {
   public:
    void lock() { lock_.Lock(INFINITE); }
    void unlock() { lock_.Unlock(); }
    bool LockFor(uint32_t timeoutMs) { return lock_.Lock(timeoutMs); }

   private:
    TKELTimedOwnerLock lock_;
  };
  IKEL_ReaderSource* const source_;
  TLock lock_;
  std::map<const void*, TKEL_AudioStreamReader*> readers_;
};

// The program's reader manager (null until its unit is initialised).
TKEL_AudioStreamReaderManager* GetAudioStreamReaderManager();
void InitUnit_AudioStreamReaderManager();
void FinalizeUnit_AudioStreamReaderManager();
// The tick the readers' waits count on; the master tick unless a test sets its own.
void SetAudioStreamReaderTickForTests(std::function<uint32_t()> tick);
