#pragma once
// The export run: the marked area of the show rendered frame by frame and mixed block by
// block into one file through the technique's writer, as fast as the machine allows. The
// renderer runs in frame-exact mode: each frame taken moves the show to the next frame's
// time and releases the next render pass. Audio and video alternate, each waiting until the
// other's position has caught up.
//
// The writer writes to a temporary name beside the file, which replaces the file when the
// run ends (a broken run's valid part too); a failed build or a killed run leaves the old
// file whole.
//
// User-interface thread: the run pumps the messages itself (the host's ProcessMessagesAndIdle)
// in every pass and every wait. Every time-out counts on the master tick (Tick).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/KEL_ExportWriters.h"

class TWaveMixer;

// What the run steps and shows around it: the renderer, the show and the dialog.
class IKEL_ExportRunHost {
 public:
  virtual ~IKEL_ExportRunHost() = default;
  // ---- The renderer ----
  virtual void SetFrameExactMode(bool on) = 0;
  virtual void SetPresentEnabled(bool on) = 0;
  virtual void SetRenderLoopIdleWait(bool /*on*/) {}
  virtual int64_t RenderedFrameCount() = 0;
  virtual int64_t RenderedFrameTime() = 0;
  virtual bool WaitForRenderedFrame(uint32_t ms) = 0;
  virtual void ResetFrameDoneEvent() = 0;
  virtual void TriggerNextFrame() = 0;
  virtual bool RendererInitializing() { return false; }
  virtual void RendererIdleAction(uint32_t /*nowMs*/) {}
  // The size of the frames: the independent back buffer's, else the output window's client.
  virtual void GetFrameSize(int32_t& width, int32_t& height) = 0;
  // The frame just drawn, in the source format, top-down rows at pitch; the buffer is the
  // run's and keeps its size from frame to frame. False: no frame to take.
  virtual bool CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) = 0;
  // ---- The show ----
  virtual void SetScreenEnabled(bool /*on*/) {}
  virtual void SetPlayStatus(uint8_t /*state*/) {}
  virtual void RestorePlayStatus() {}
  virtual void SetShowPosition(int64_t position) = 0;
  virtual void SetAudioOutputEnabled(bool on) = 0;
  virtual void SetScreenSaverInhibited(bool /*on*/) {}
  // ---- The dialog and the main window ----
  virtual void ProcessMessagesAndIdle() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void AppendStatusText(const std::string& text) = 0;
  virtual void ShowCurrentAction(const std::string& /*text*/) {}
  virtual void ShowInfo(int32_t /*kind*/, const std::string& /*text*/) {}
  virtual void ShowProgress(int32_t /*kind*/, int32_t /*value*/) {}
  virtual void HighlightInfoLabel(int32_t /*kind*/) {}
  virtual void ShowCancelCaption(const std::string& /*text*/) {}
  virtual void ShowBlockLength(int32_t /*ms*/) {}
  virtual void UpdateTimeDisplay() {}
  virtual void SetStatusBarText(const std::string& /*text*/) {}
  // A modal result set on the dialog (it was asked to close).
  virtual bool ModalResultSet() { return false; }
  // "AVI (1.0)": the compressor and the audio format, chosen with the stored ones
  // preselected; false: cancelled.
  virtual bool ChooseVideoCompression(TKEL_AVICompressOptions& /*options*/) { return true; }
  virtual bool ChooseAudioFormat(const TKEL_WaveFormatEx& /*source*/, TKEL_WaveFormatEx& /*chosen*/) { return true; }
};

struct TKEL_ExportRunSettings {
  TKEL_ExportSettings Writer;  // the file, technique, filters, size and rate
  int64_t AreaFrom = 0, AreaTo = 0;
  int32_t BlockSizeMS = 96;
  bool LastBitEncoding = false;
  bool Preview = true;
};

enum class TKEL_ExportRunResult { NotStarted, EndedEarly, Failed, Finished, UserBreak };

class TKEL_ExportRun {
 public:
  static constexpr uint32_t QuestionTimeOutMs = 20000;
  static constexpr uint32_t FrameWaitMs = 30000;
  static constexpr uint32_t MixRetryMs = 10000;
  static constexpr const char* BreakQuestion = "Do you want to cancel the trackbouncing?";
  static constexpr const char* LogSource = "Audio/Video export dialog";

  TKEL_ExportRun(TWaveMixer& mixer, IKEL_ExportRunHost& host);
  ~TKEL_ExportRun();

  // The whole run ("GO..."). Returns when it has ended, failed or been broken off.
  TKEL_ExportRunResult Run(const TKEL_ExportRunSettings& settings);
  bool Running() const { return running_; }
  // "BREAK", closing the dialog: the run ends after the current pass.
  void RequestBreak() { userBreak_ = true; }
  bool UserBreakRequested() const { return userBreak_; }
  // The graph writer kept between runs of one dialog.
  TKEL_ExportGraphWriter& GraphWriter() { return *graph_; }
  // Frames and audio bytes delivered by the last run.
  int32_t FramesDelivered() const { return frameCounter_; }
  int64_t AudioBytesMixed() const { return mixedBytes_; }

  // The name the writers write to beside the file.
  static std::string TemporaryName(const std::string& fileName);
  // Removes the temporaries in folder that a run of an earlier process left (killed, or the
  // machine off): named as TemporaryName names them and not written within the last minute
  // (a run of another instance still writes its own).
  static void RemoveStrayTemporaries(const std::string& folder);
  // The extension of the technique in place of the name's.
  static std::string ApplyTechniqueFileExtension(const std::string& fileName, TKEL_ExportTechnique technique);

  // Tests replace these. Mix: one block for player 0 into buffer; false: a source lacked
  // data. Sleep: the pause of a pass whose frame was not ready.
  using TMixFunction = std::function<bool(uint8_t* buffer, int32_t bytes, bool firstBlock, int32_t& produced)>;
  TMixFunction Mix;
  std::function<uint32_t()> Tick;
  std::function<void(uint32_t ms)> Sleep;
  std::function<bool()> EscapePressed;
  // The hand-over of a frame or block to the source (tests make it fail).
  using TDeliverFunction = std::function<HRESULT(TKEL_lumaGRIDStreamingSourceFilter& source, const uint8_t* buffer,
                                                 int32_t size, bool video, int32_t pitch)>;
  TDeliverFunction Deliver;
  // Fault point: called after each delivered frame with its number.
  std::function<void(int32_t frame)> AfterFrame;

 private:
  bool CheckUserBreak();
  bool Ask(const std::string& text, const std::string& caption, bool defaultNo);
  void UpdateFrameTiming();
  bool PrepareAudio();
  void AudioStep(bool& delivered);
  void VideoStep(bool& delivered);
  std::string ProgressText() const;
  std::string AudioInfoText() const;
  std::string VideoInfoText() const;
  void Finish(bool reachedLoop, bool replaceFile);
  // The first write error of the run: it ends the run and keeps the old file.
  void WriteFailed(const std::string& cause);
  void FinalSteps();
  bool Video() const;
  bool Audio() const;
  bool AudioPass() const;

  TWaveMixer& mixer_;
  IKEL_ExportRunHost& host_;
  std::unique_ptr<TKEL_ExportGraphWriter> graph_;
  std::unique_ptr<TKEL_AVI10Writer> avi_;
  TKEL_ExportRunSettings s_;
  TKEL_ExportSettings writer_;  // what the graph was built from, kept for its run
  std::string temporary_;
  bool running_ = false, userBreak_ = false;
  // The loop's state.
  int64_t videoPos_ = 0, audioPos_ = 0;
  double audioPosExact_ = 0;
  int32_t frameCounter_ = 0;
  int64_t blockCounter_ = 0;
  int64_t lastFrameCount_ = -1, lastFrameTime_ = -1;
  int64_t videoBytes_ = 0, audioBytes_ = 0, mixedBytes_ = 0;
  int32_t lastBytesProduced_ = 0, lastAudioWritten_ = 0, lastVideoWritten_ = 0;
  bool firstBlock_ = true;
  int32_t savedBlockSizeMS_ = -1;
  // The mixer's live settings the run changes: its last-bit switch and its routing.
  bool savedLastBit_ = false, routed_ = false;
  std::vector<int32_t> savedRouting_;
  int32_t blockBytes_ = 0;
  std::vector<uint8_t> audioBuffer_, frameBuffer_, captureBits_;
  int32_t capturePitch_ = 0;
  bool captureMade_ = false;
  int32_t width_ = 0, height_ = 0, bytesPerPixel_ = 3, frameSize_ = 0;
  TKEL_WaveFormatEx sourceFormat_{}, destFormat_{};
  uint32_t startTick_ = 0, lastTick_ = 0, frameTime_ = 1, elapsed_ = 1;
  float audioProgress_ = 0, videoProgress_ = 0;
  std::string extraText_;
  std::string writeError_;
};

