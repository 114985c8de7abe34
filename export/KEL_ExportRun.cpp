/*
 * Exports a stretch of the show to a media file: one loop pulls sound blocks from the mixer and
 * drawn frames from the host, and writes them through an AVI writer or a filter graph. Run
 * prepares the program and the writer, then calls AudioStep and VideoStep by comparing audioPos_
 * and videoPos_, which keeps the two streams close together. The steps report trouble through
 * writeError_ and userBreak_, which the loop tests. The output goes to a temporary name, and
 * Finish renames it once the writer has closed. Each return after the busy flag is set passes
 * through FinalSteps.
 */
#include "export/KEL_ExportRun.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <thread>

#include "audio/WaveMixer.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/MouseMessagePurge.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_Renderer_Types.h"

namespace fs = std::filesystem;

namespace {

// Position units in a second, so one unit is 100 ns: 480 samples at 48000 Hz are 100000 units, or
// 10 ms.
constexpr int64_t kUnits = 10000000;

std::string Percent(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// One decimal at any speed: an exponent ("2.7e+01") is no figure to read at a glance.
std::string Speed(double fps) { return Percent(fps); }

void LogExportLine(const std::string& text) { WriteLogLine(text, true, TKEL_ExportRun::LogSource); }

// Replacing a file by a rename needs write permission on its folder, not just on the file. A bare
// file name has no folder part and is checked against the current directory.
bool FolderWritable(const std::string& fileName) {
  fs::path folder = fs::path(fileName).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

// Sets the default hooks for mixing, delivery, time, sleep and the Escape key. The steps reach
// these only through the hooks, so the deadlines and retry times below follow whatever Tick
// returns.
TKEL_ExportRun::TKEL_ExportRun(TWaveMixer& mixer, IKEL_ExportRunHost& host)
    : mixer_(mixer), host_(host), graph_(std::make_unique<TKEL_ExportGraphWriter>()) {
  // True means that the mixer reports a complete block. produced is in bytes and may be set on an
  // incomplete block too; the frame count is not passed on.
  Mix = [this](uint8_t* buffer, int32_t bytes, bool firstBlock, int32_t& produced) {
    int32_t frames = 0;
    produced = 0;
    mixer_.MixBlock(mixer_.GetWavePlayer(0), buffer, bytes, false, true, firstBlock, produced, frames);
    return mixer_.MixComplete();
  };
  Deliver = [](TKEL_lumaGRIDStreamingSourceFilter& source, const uint8_t* buffer, int32_t size, bool video,
               int32_t pitch) { return source.Deliver(buffer, size, video, pitch); };
  Tick = [] { return GetMasterTickMS(); };
  Sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  EscapePressed = [] { return GetAsyncKeyStateIfActive(Qt::Key_Escape); };
}

TKEL_ExportRun::~TKEL_ExportRun() = default;

// Keeps the folder, so that the later rename stays within one directory, and the extension:
// "out/show.avi" becomes "out/show.exporting.avi".
std::string TKEL_ExportRun::TemporaryName(const std::string& fileName) {
  fs::path p(fileName);
  return (p.parent_path() / (p.stem().string() + ".exporting" + p.extension().string())).string();
}

namespace {
// Indexed by the technique's number, 0 to 6, so the order must follow the enum's. Both places that
// use the table depend on it.
constexpr const char* kExtensions[] = {".avi", ".avi", ".wmv", ".wma", ".mpg", ".mp3", ".wav"};
}  // namespace

// Has to run before the writer opens its file, because the run's own temporary name bears one of
// these endings too.
void TKEL_ExportRun::RemoveStrayTemporaries(const std::string& folder) {
  for (const char* ext : kExtensions) RemoveStraySideFiles(folder, "", std::string(".exporting") + ext);
}

// Swaps the last extension only: "show.v2.mp4" with technique 0 becomes "show.v2.avi". An empty
// name or a technique outside the table gives the name back unchanged.
std::string TKEL_ExportRun::ApplyTechniqueFileExtension(const std::string& fileName, TKEL_ExportTechnique technique) {
  const int32_t t = int32_t(technique);
  if (t < 0 || t > 6 || fileName.empty()) return fileName;
  return fs::path(fileName).replace_extension(kExtensions[t]).string();
}

bool TKEL_ExportRun::Video() const { return s_.Writer.IncludeVideo && s_.Writer.VideoAllowed; }
bool TKEL_ExportRun::Audio() const { return s_.Writer.IncludeAudio; }
// WMV goes through the audio steps even when no audio is wanted; AudioStep then delivers zero
// bytes instead of mixed sound.
bool TKEL_ExportRun::AudioPass() const { return Audio() || s_.Writer.Technique == TKEL_ExportTechnique::WMV; }

// True means Yes. The delivery questions leave Yes as the default, so a run nobody watches ends at
// a failed delivery instead of asking again and again.
bool TKEL_ExportRun::Ask(const std::string& text, const std::string& caption, bool defaultNo) {
  const uint32_t flags = MB_YESNO | MB_ICONQUESTION | (defaultNo ? MB_DEFBUTTON2 : 0);
  const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, caption, QuestionTimeOutMs, flags);
  // A box left unanswered gives its default button.
  if (answer == IDTIMEOUT) return !defaultNo;
  return answer == IDYES;
}

// A confirmed break stays set for the rest of the run and is not asked about again. After a No the
// run goes on, and the next press asks anew.
bool TKEL_ExportRun::CheckUserBreak() {
  if (!userBreak_ && EscapePressed && EscapePressed()) userBreak_ = Ask(BreakQuestion, "ESC pressed", false);
  return userBreak_;
}

// Both spans are at least 1 ms, since ProgressText divides by frameTime_. The unsigned subtraction
// also holds when the tick counter wraps: now 5 and last 0xFFFFFFFB give 10.
void TKEL_ExportRun::UpdateFrameTiming() {
  const uint32_t now = Tick();
  frameTime_ = std::max<uint32_t>(1, now - lastTick_);
  lastTick_ = now;
  elapsed_ = std::max<uint32_t>(1, now - startTick_);
}

// Returns only when the export is over. Messages are still handled inside the loop, so the running
// and busy tests also turn away a second start made from there.
TKEL_ExportRunResult TKEL_ExportRun::Run(const TKEL_ExportRunSettings& settings) {
  // Start 1.
  if (running_ || IsProgramBusy()) return TKEL_ExportRunResult::NotStarted;
  // The run works on its own copy, because it changes the file name and the codec options.
  s_ = settings;
  if (!Audio() && !Video()) return TKEL_ExportRunResult::NotStarted;
  // 2.
  running_ = true;
  // From here on, each return has to pass FinalSteps, which takes back this flag, the cursor and
  // the busy state.
  TKEL_RemoteCommands_Manager::SetExportRunning(true);
  PushCursor(crAppStart);
  SetProgramBusy(true);
  host_.SetRenderLoopIdleWait(false);
  // A press made before the run is not a break.
  if (EscapePressed) EscapePressed();
  // 3. The show at the area's start (the area and the size come with the settings).
  host_.SetShowPosition(s_.AreaFrom);
  // 4.-8.
  host_.SetFrameExactMode(true);
  host_.ShowCurrentAction("Initializing export...");
  host_.SetScreenSaverInhibited(true);
  host_.SetScreenEnabled(true);
  // 9.
  userBreak_ = false;
  writeError_.clear();
  // Done before the test for an existing file, so that the question names the file that will
  // really be replaced.
  s_.Writer.FileName = ApplyTechniqueFileExtension(s_.Writer.FileName, s_.Writer.Technique);
  const std::string fileName = s_.Writer.FileName;
  // 10. A question left unanswered keeps the file; the old file stays until the new one
  // replaces it, so what is checked here is that it can be replaced.
  std::error_code ec;
  if (fs::exists(fileName, ec)) {
    if (!Ask("File:\r\n" + fileName + "\r\nalready exists, overwrite?", "Warning...", true)) {
      FinalSteps();
      return TKEL_ExportRunResult::EndedEarly;
    }
    if (!FolderWritable(fileName) || ::access(fileName.c_str(), W_OK) != 0) {
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
          fileName + " could not be deleted - select another filename or manually delete...", "Error...",
          QuestionTimeOutMs, MB_OK);
      FinalSteps();
      return TKEL_ExportRunResult::EndedEarly;
    }
  }
  // 11.-12. The last run's bars and figures go too: a run that fails before its loop must
  // not show them as its own.
  host_.SetStatusText("");
  for (int32_t kind = 1; kind <= 2; ++kind) {
    host_.ShowProgress(kind, 0);
    host_.ShowInfo(kind, "");
  }
  // An empty or reversed area ends here, before the steps divide by its length.
  if (s_.AreaTo - s_.AreaFrom <= 0) {
    FinalSteps();
    return TKEL_ExportRunResult::EndedEarly;
  }
  // 13.
  videoPos_ = audioPos_ = s_.AreaFrom;
  audioPosExact_ = double(s_.AreaFrom);
  frameCounter_ = 0;
  blockCounter_ = 0;
  videoBytes_ = audioBytes_ = mixedBytes_ = 0;
  // With -1 even a frame of count 0 and time 0 counts as newer than the last one delivered, so
  // VideoStep can take the first frame.
  lastFrameCount_ = lastFrameTime_ = -1;
  lastBytesProduced_ = lastAudioWritten_ = lastVideoWritten_ = 0;
  extraText_.clear();
  captureMade_ = false;
  firstBlock_ = true;
  // A value below 0 tells Finish that PrepareAudio has not changed the mixer, so there is nothing
  // to put back.
  savedBlockSizeMS_ = -1;
  audioProgress_ = videoProgress_ = 0;

  // 14. The writer, on the temporary name; what killed runs left beside it goes.
  RemoveStrayTemporaries(fs::path(fileName).parent_path().string());
  temporary_ = TemporaryName(fileName);
  fs::remove(temporary_, ec);
  // writer_ carries the temporary name to the graph, while s_.Writer keeps the final name for the
  // rename and the messages.
  writer_ = s_.Writer;
  writer_.FileName = temporary_;
  writer_.AreaLength = s_.AreaTo - s_.AreaFrom;
  writer_.MixerFormat = MixerWaveFormat(uint32_t(mixer_.GetSampleRate()));
  if (Video()) {
    host_.GetFrameSize(width_, height_);
    writer_.Width = width_;
    writer_.Height = height_;
  }
  bool failed = false;
  try {
    if (s_.Writer.Technique == TKEL_ExportTechnique::AVI10) {
      avi_ = std::make_unique<TKEL_AVI10Writer>();
      avi_->Open(temporary_);
    } else {
      std::string log;
      const bool built = graph_->Build(writer_, log);
      host_.SetStatusText(log);
      if (!built) {
        host_.AppendStatusText("\r\n-> break, please retry with different settings...");
        failed = true;
      }
    }
    // Video preparation.
    if (!failed && Video()) {
      bytesPerPixel_ = std::max(1, GetD3DFormatBytesPerPixel(s_.Writer.SourceFormat));
      frameSize_ = width_ * bytesPerPixel_ * height_;
      if (avi_) {
        // The bitmap's rows at their 4-byte stride, as the stream's format has them.
        frameSize_ = ((width_ * bytesPerPixel_ + 3) & ~3) * height_;
        // Cleared once here. VideoStep copies only the pixel bytes of each row, so the padding at
        // the row ends stays zero.
        frameBuffer_.assign(size_t(frameSize_), 0);
        host_.ShowInfo(2, "Choose a video-codec...");
        TKEL_AVICompressOptions options = s_.Writer.CompressOptions;
        if (host_.ChooseVideoCompression(options)) {
          s_.Writer.CompressOptions = options;
          avi_->CreateVideoStream(width_, height_, s_.Writer.SourceFormat, s_.Writer.FramesPerSecond, options);
        } else {
          // Declining the codec ends the run as Failed before the loop; Finish then closes the
          // writer and deletes the temporary file.
          failed = true;
        }
      }
    }
    if (!failed && AudioPass()) failed = !PrepareAudio();
  } catch (const EAVIError& e) {
    host_.SetStatusText(e.what());
    failed = true;
  } catch (const std::exception& e) {
    LogExportLine(e.what());
    graph_->ResetFilterGraph();
    failed = true;
  }
  if (failed) {
    // Neither the sound output nor the preview has been switched yet, so Finish is told to leave
    // them alone, and the old file stays in place.
    Finish(false, false);
    return TKEL_ExportRunResult::Failed;
  }

  // Before the loop.
  host_.SetScreenSaverInhibited(true);
  IWaveMixerZLnkSide& zlnk = mixer_.ZLnkSide();
  // PrepareAudio has set this switch from the settings, so it must run first. AudioStep later
  // moves the position on from the area's start, block by block.
  if (mixer_.GetEncodeToLastBit()) {
    zlnk.SetPositionMS(s_.AreaFrom);
    zlnk.ResendAllDeviceStates();
  }
  savedRouting_.clear();
  // Points each address to player 0, the one the default Mix reads, and notes the old routing in
  // address order, so that Finish can put it back by index.
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    savedRouting_.push_back(mixer_.GetAddressPlayer(a));
    mixer_.SetAddressPlayer(a, 0);
  }
  routed_ = true;
  host_.SetAudioOutputEnabled(false);
  mixer_.SetPosition(s_.AreaFrom);
  host_.SetPresentEnabled(s_.Preview);
  host_.SetPlayStatus(3);
  // Taken after the codec choices, so that the time spent in them does not count as export time.
  startTick_ = lastTick_ = Tick();
  for (int32_t kind = 1; kind <= 2; ++kind) {
    host_.ShowProgress(kind, 0);
    host_.ShowInfo(kind, "");
  }
  host_.SetStatusText(" Press ESC to break...");
  host_.ShowCancelCaption("BREAK");
  // The AVI writer has nothing to start and counts as started; only a graph can fail here.
  if (const HRESULT started = avi_ ? S_OK : graph_->Run(); Failed(started)) {
    host_.SetStatusText(" Error starting DirectShow graph...\r\n" + ExportResultText(started) + " (" + temporary_ + ")");
    // The recorded cause also makes Finish reset the graph instead of keeping it for a later run.
    WriteFailed(ExportResultText(started));
    Finish(false, false);
    return TKEL_ExportRunResult::Failed;
  }

  // The loop.
  for (bool work = true; work && !userBreak_;) {
    // Either step sets it again. A pass in which neither stream is due ends the loop.
    work = false;
    bool delivered = false;
    // Audio goes first when both stand at the same place. With 100 ms blocks and 25 fps from 0,
    // one block moves audioPos_ to 1000000; three frames then take videoPos_ to 1200000, and the
    // next block is due.
    if (AudioPass() && !userBreak_ && audioPos_ < s_.AreaTo && (!Video() || videoPos_ >= audioPos_)) {
      AudioStep(delivered);
      work = true;
    }
    // The end position itself still gets a frame: one second at 25 fps takes 26 frames, with
    // videoPos_ from 0 to 10000000. With audio, that last frame waits until audioPos_ has reached
    // the end.
    if (Video() && !userBreak_ && videoPos_ <= s_.AreaTo && (!Audio() || audioPos_ >= videoPos_)) {
      VideoStep(delivered);
      work = true;
    }
    host_.ProcessMessagesAndIdle();
    CheckUserBreak();
    if (delivered) {
      const std::string text = ProgressText();
      host_.SetStatusText(text);
      host_.SetStatusBarText(text);
    }
  }
  Finish(true, true);
  // Read after Finish, which can record an error of its own. The error is tested before the break,
  // because WriteFailed sets userBreak_ as well.
  if (!writeError_.empty()) return TKEL_ExportRunResult::Failed;
  return userBreak_ ? TKEL_ExportRunResult::UserBreak : TKEL_ExportRunResult::Finished;
}

// Puts the run's block length and last-bit switch on the mixer, after saving the old values for
// Finish, and sizes the block buffer. For AVI it also opens the audio stream. False when rounding
// down to the alignment leaves an empty block.
bool TKEL_ExportRun::PrepareAudio() {
  // 1.-2.
  savedLastBit_ = mixer_.GetEncodeToLastBit();
  mixer_.SetEncodeToLastBit(s_.LastBitEncoding);
  savedBlockSizeMS_ = mixer_.GetBlockSizeMS();
  const int32_t blockMs = mixer_.SetBlockSizeMS(s_.BlockSizeMS);
  host_.ShowBlockLength(blockMs);
  // 3.-5.
  sourceFormat_ = destFormat_ = writer_.MixerFormat;
  // Uses the length SetBlockSizeMS returned, not the one asked for. 100 ms at 176400 bytes a
  // second are 17640 bytes.
  blockBytes_ = int32_t(int64_t(blockMs) * sourceFormat_.nAvgBytesPerSec / 1000);
  // The graph's blocks follow the chosen audio configuration's alignment, in whole frames
  // of the mixer's still, so that no block splits a sample.
  const int32_t configAlign = avi_ ? 0 : graph_->AudioConfigBlockAlign();
  // The common multiple satisfies both formats: 16 and 4 give 16, which cuts a block of 17640
  // bytes to 17632.
  const int32_t align = configAlign > 1 ? std::lcm(configAlign, int32_t(sourceFormat_.nBlockAlign)) : sourceFormat_.nBlockAlign;
  blockBytes_ -= blockBytes_ % align;
  if (avi_) {
    host_.ShowInfo(1, "Choose an audio-codec...");
    TKEL_WaveFormatEx chosen = s_.Writer.AVIAudioFormat;
    // The throw reaches Run's handler for AVI errors, which shows the text and ends the run as
    // Failed.
    if (!host_.ChooseAudioFormat(sourceFormat_, chosen)) throw EAVIError("acmFormatChoose failed");
    destFormat_ = chosen;
    avi_->CreateAudioStream(sourceFormat_, chosen);
  }
  audioBuffer_.assign(size_t(blockBytes_), 0);
  return blockBytes_ > 0;
}

// Mixes and delivers one block, then moves audioPos_ on by what was delivered. A failed graph
// delivery leaves the position where it was, so the next pass tries the same stretch again.
void TKEL_ExportRun::AudioStep(bool& delivered) {
  // 1. The area's samples left; none (the position truncated just short of the end): the
  // audio is complete, so the last frame does not wait for it.
  const int64_t samples = mixer_.RefTimeToSamples(s_.AreaTo - audioPos_);
  if (samples <= 0) {
    audioPos_ = s_.AreaTo;
    audioPosExact_ = double(s_.AreaTo);
    return;
  }
  // 2.-3.
  delivered = true;
  host_.HighlightInfoLabel(1);
  const int32_t align = sourceFormat_.nBlockAlign;
  int64_t wanted64 = samples * align;
  // A short rest of the area is raised to one block of the destination format, so the sound can
  // run a little past the end.
  wanted64 = std::max<int64_t>(wanted64, destFormat_.nBlockAlign);
  // The cap comes last, because the buffer holds no more than blockBytes_.
  const int32_t wanted = int32_t(std::min<int64_t>(wanted64, blockBytes_));
  int32_t produced = 0;
  // Taken before mixing, so that both the retry below and a failed delivery can set the player
  // back to this block's start.
  const TWaveMixer::TPlayerMixMark mark = mixer_.GetPlayerMixMark(0);
  const bool first = firstBlock_;
  // 4.
  if (Audio()) {
    host_.ShowCurrentAction("Getting audio data...");
    if (mixer_.GetEncodeToLastBit()) {
      IWaveMixerZLnkSide& zlnk = mixer_.ZLnkSide();
      const int64_t due = mixer_.GetFirstUsedPlayerTime() + mixer_.SamplesToRefTime(wanted / 2);
      // The round limit ends the loop even if the position creeps on without reaching the due
      // time.
      for (int guard = 0; zlnk.GetPositionMS() <= due && guard < 100000; ++guard) {
        const int64_t before = zlnk.GetPositionMS();
        zlnk.PrepareOutputBuffer(due);
        if (zlnk.GetPositionMS() == before) break;  // the bus has nothing further to prepare
      }
    }
    // An incomplete block is mixed again over its own stretch (each call moves the player
    // on), for up to the retry time from this block's first try.
    const uint32_t firstTry = Tick();
    for (;;) {
      const bool complete = Mix(audioBuffer_.data(), wanted, first, produced);
      // After MixRetryMs the block goes out incomplete, with produced giving its length, so a
      // player that never catches up cannot stop the export.
      if (complete || Tick() - firstTry >= MixRetryMs) break;
      if (!first) mixer_.SetPlayerMixMark(0, mark);
    }
  } else {
    // The mixer is not called here and its player stands still, which is why the progress below is
    // taken from audioPos_ in this case.
    std::fill(audioBuffer_.begin(), audioBuffer_.begin() + wanted, uint8_t(0));
    produced = wanted;
  }
  // 5.-7.
  firstBlock_ = false;
  const double length = double(s_.AreaTo - s_.AreaFrom);
  const int64_t mixedTo = Audio() ? mixer_.GetFirstUsedPlayerTime() : audioPos_;
  audioProgress_ = float(double(mixedTo - s_.AreaFrom) / length);
  host_.ShowCurrentAction("Delivering audio data...");
  // 8.
  int64_t samplesDelivered = 0;
  int32_t written = 0;
  if (avi_) {
    try {
      written = avi_->WriteAudio(audioBuffer_.data(), produced);
    } catch (const EAVIError& e) {
      extraText_ += std::string("  Audio-AVIStreamWrite: ") + e.what();
      WriteFailed(e.what());
    }
    // Counted even when the write has failed; WriteFailed has already ended the run, so no later
    // block depends on this position.
    samplesDelivered = produced / align;
  } else {
    TKEL_lumaGRIDStreamingSourceFilter* source = graph_->Source();
    const int64_t n = produced / align;
    // The graph's sample times count from 0 at the area's start, not from the show's start.
    const int64_t start = audioPos_ - s_.AreaFrom;
    source->AudioPin()->SetNextSampleTimes(start, start + int64_t(mixer_.SamplesToRefTime(n)));
    const HRESULT hr = Deliver(*source, audioBuffer_.data(), produced, false, produced);
    if (!Failed(hr)) {
      samplesDelivered = n;
      written = int32_t(n * align);
    } else {
      // Every failed delivery asks, a time-out of the writer's as well; the block is mixed
      // again over its own stretch for the next try.
      const HRESULT pinError = source->AudioPin()->LastError();
      if (Failed(pinError)) {
        // The writer behind the source has failed (a full disk, say): no retry can mend it.
        host_.SetStatusText("Deliver audio data: " + ExportResultText(pinError));
        WriteFailed(ExportResultText(pinError));
      } else {
        if (Ask("Deliver audio-data failed: " + ExportResultText(hr), BreakQuestion, false)) userBreak_ = true;
        // Together with the restored firstBlock_, this makes the next pass repeat the same call to
        // the mixer.
        if (Audio()) mixer_.SetPlayerMixMark(0, mark);
        firstBlock_ = first;
      }
    }
  }
  lastBytesProduced_ = produced;
  lastAudioWritten_ = written;
  // 9.-10.
  ++blockCounter_;
  audioBytes_ += written;
  mixedBytes_ += produced;
  // Sums the position with its fraction. 1000 samples at 44100 Hz are 226757.37 units; cutting
  // each block to a whole number would let the audio position drift over a long export.
  audioPosExact_ += double(samplesDelivered) * double(kUnits) / double(mixer_.GetSampleRate());
  audioPos_ = int64_t(audioPosExact_);
  // 11.
  if (Audio()) {
    // With video, VideoStep does the timing; a second call in the same pass would shorten the
    // measured frame time.
    if (!Video()) UpdateFrameTiming();
    // The bars run in thousandths: a progress of 0.5 shows as 500.
    host_.ShowProgress(1, int32_t(std::lround(audioProgress_ * 1000)));
    host_.ShowInfo(1, AudioInfoText());
  }
}

// Waits for a newly drawn frame, captures and delivers it, then asks the renderer for the next.
// Only a delivered frame moves the counters and the show position, so a late or failed one is
// tried again in the next pass.
void TKEL_ExportRun::VideoStep(bool& delivered) {
  // 1.-2.
  host_.HighlightInfoLabel(2);
  host_.ShowCurrentAction("Getting video data...");
  // Tested below as a signed difference, so that the wait also ends properly when the tick counter
  // wraps.
  const uint32_t deadline = Tick() + FrameWaitMs;
  bool ready = false;
  do {
    // Count and time must both have passed the last delivered frame's. A redraw of the same
    // position raises the count alone and is not written a second time.
    const bool drawnSince = host_.RenderedFrameCount() > lastFrameCount_ && host_.RenderedFrameTime() > lastFrameTime_;
    ready = drawnSince && host_.WaitForRenderedFrame(1000);
    host_.ProcessMessagesAndIdle();
    CheckUserBreak();
    if (!userBreak_ && host_.RendererInitializing()) host_.RendererIdleAction(Tick());
    // The renderer still presents the frame before: a millisecond's rest rather than a
    // loop that takes a core from it.
    if (!drawnSince) Sleep(1);
  } while (!ready && !userBreak_ && int32_t(Tick() - deadline) < 0);
  // 3.
  if (host_.ModalResultSet() || userBreak_) {
    // A modal result set on the host ends the run like a confirmed break, but without the
    // question.
    userBreak_ = true;
    ready = false;
  }
  // 4.-5. A capture that gives no frame at all breaks the run; a frame not drawn in time
  // is waited for again in the next pass.
  const bool tried = ready;
  if (ready) {
    ready = host_.CaptureFrame(s_.Writer.SourceFormat, captureBits_, capturePitch_);
    if (ready) captureMade_ = true;
  }
  if (!ready) Sleep(10);
  // Applies only until the first capture succeeds; a capture that fails later is simply tried
  // again.
  if (tried && !captureMade_) {
    userBreak_ = true;
  } else if (ready) {
    // 6.
    host_.ShowCurrentAction("Delivering video data...");
    int32_t written = 0;
    if (avi_) {
      const int32_t rowBytes = width_ * bytesPerPixel_;
      // The row lengths differ: five pixels of 3 bytes have 15 pixel bytes but a stride of 16, and
      // the captured rows have a pitch of their own.
      const int32_t stride = frameSize_ / std::max(1, height_);
      // For a bottom-up format the rows are turned over: at a height of 480, row 0 takes captured
      // row 479.
      const bool bottomUp = TKEL_AVI10Writer::RowsBottomUp(s_.Writer.SourceFormat);
      for (int32_t r = 0; r < height_; ++r)
        std::memcpy(&frameBuffer_[size_t(r) * stride],
                    &captureBits_[size_t(bottomUp ? height_ - 1 - r : r) * capturePitch_], size_t(rowBytes));
      try {
        written = avi_->WriteFrame(frameBuffer_.data(), frameSize_);
      } catch (const EAVIError& e) {
        extraText_ += std::string("  Video-AVIStreamWrite: ") + e.what();
        WriteFailed(e.what());
        ready = false;
      }
    } else {
      TKEL_lumaGRIDStreamingSourceFilter* source = graph_->Source();
      source->VideoPin()->SetNextSampleTimes(lastFrameTime_ - s_.AreaFrom, videoPos_ - s_.AreaFrom);
      const HRESULT hr = Deliver(*source, captureBits_.data(), capturePitch_ * height_, true, capturePitch_);
      ready = !Failed(hr);
      if (!ready) {
        const HRESULT pinError = source->VideoPin()->LastError();
        if (Failed(pinError)) {
          host_.SetStatusText("Deliver video data: " + ExportResultText(pinError));
          WriteFailed(ExportResultText(pinError));
        } else {
          // After a No the counters stay as they are, so the next pass still sees this frame as
          // new and delivers it again.
          userBreak_ = Ask("Deliver video-data failed: " + ExportResultText(hr), BreakQuestion, false);
        }
      }
    }
    if (ready) {
      delivered = true;
      // Read before the next frame is triggered, so that the next wait compares with the frame
      // just delivered.
      lastFrameTime_ = host_.RenderedFrameTime();
      lastFrameCount_ = host_.RenderedFrameCount();
      ++frameCounter_;
      // Worked out from the frame count instead of adding a rounded step: at 30 fps three frames
      // give 1000000, where three steps of 333333 would fall one short.
      videoPos_ = std::llround(frameCounter_ / s_.Writer.FramesPerSecond * 1000 * 10000) + s_.AreaFrom;
      // The order matters: the show has to stand at the new position before a frame is asked for,
      // and the event must be reset before the trigger, or a quick frame's signal would be lost.
      host_.SetShowPosition(videoPos_);
      host_.ResetFrameDoneEvent();
      host_.TriggerNextFrame();
      host_.UpdateTimeDisplay();
      videoBytes_ += written;
      lastVideoWritten_ = written;
      if (AfterFrame) AfterFrame(frameCounter_);
    }
    videoProgress_ = float(double(videoPos_ - s_.AreaFrom) / double(s_.AreaTo - s_.AreaFrom));
    host_.SetPresentEnabled(s_.Preview);
  }
  // 7.
  UpdateFrameTiming();
  host_.ShowProgress(2, int32_t(std::lround(videoProgress_ * 1000)));
  host_.ShowInfo(2, VideoInfoText());
}

// "Frame" counts audio blocks here. The lines on encoded size are shown for the AVI writer only.
std::string TKEL_ExportRun::AudioInfoText() const {
  const int64_t length = s_.AreaTo - s_.AreaFrom;
  const double p = length > 0 ? double(audioPos_ - s_.AreaFrom) * 100 / double(length) : 1;
  std::string text = "  " + Percent(p) + "%" + "       Frame: " + FormatThousands(blockCounter_) + "\r\n" +
                     "  Position: " + TGlobalMediaManager::TimeToStr(audioPos_ - s_.AreaFrom) + "\r\n" + "\r\n" +
                     "  Bytes per frame: " + FormatThousands(lastBytesProduced_);
  if (!avi_) return text;
  // 4410 bytes written from 17640 mixed read as 25.0%. The divisor falls back to 1 when the mixer
  // produced nothing.
  const double encoded = double(lastAudioWritten_) * 100 / double(lastBytesProduced_ ? lastBytesProduced_ : 1);
  const double total = double(audioBytes_) * 100 / double(mixedBytes_ ? mixedBytes_ : 1);
  return text + "\r\n" + "  Encoded to: " + FormatThousands(lastAudioWritten_) + "       (" + Percent(encoded) + "%)" +
         "\r\n" + "  = Bytes total: " + FormatThousands(audioBytes_) + "       (" + Percent(total) + "%)";
}

std::string TKEL_ExportRun::VideoInfoText() const {
  std::string text = "  " + Percent(videoProgress_ * 100.0) + "%" + "       Frame: " + FormatThousands(frameCounter_) +
                     "\r\n" + "  Position: " + TGlobalMediaManager::TimeToStr(std::max<int64_t>(0, lastFrameTime_ - s_.AreaFrom)) +
                     "\r\n" + "\r\n" + "  Bytes per frame: " + FormatThousands(frameSize_);
  if (!avi_) return text;
  const double encoded = frameSize_ > 0 ? double(lastVideoWritten_) * 100 / frameSize_ : 1;
  // Needs 64 bits: 1000 frames of 1920 x 1080 at 4 bytes are 8294400000 bytes.
  const int64_t all = int64_t(frameCounter_) * frameSize_;
  const double total = all > 0 ? double(videoBytes_) * 100 / double(all) : 1;
  return text + "\r\n" + "  Encoded to: " + FormatThousands(lastVideoWritten_) + "       (" + Percent(encoded) + "%)" +
         "\r\n" + "  = Bytes total: " + FormatThousands(videoBytes_) + "       (" + Percent(total) + "%)";
}

std::string TKEL_ExportRun::ProgressText() const {
  const double progress = Video() ? videoProgress_ : audioProgress_;
  // Projects the whole time from the share done: 20000 ms at 0.25 make 80000 ms in all, so 60000
  // ms remain. Before any progress it gives 0 rather than divide by zero.
  const int64_t remaining = progress > 0 ? std::llround(elapsed_ / progress) - int64_t(elapsed_) : 0;
  return "Time needed: " + TGlobalMediaManager::MSToStr(true, elapsed_) + "\r\n" +
         "...remaining: " + TGlobalMediaManager::MSToStr(true, std::max<int64_t>(0, remaining)) + "\r\n" + "\r\n" +
         "Speed (FPS): " + Speed(1000.0 / frameTime_) + "\r\n" +
         "Total Kbytes: " + FormatThousands((videoBytes_ + audioBytes_) / 1024) + "\r\n" + "\r\n" + extraText_ +
         "\r\n" + "Press ESC to break...";
}

// Keeps the first cause, which later errors must not hide, and ends the loop without a question.
// An empty cause gets a text, since an empty writeError_ stands for no failure.
void TKEL_ExportRun::WriteFailed(const std::string& cause) {
  if (writeError_.empty()) writeError_ = cause.empty() ? std::string("Unspecified error.") : cause;
  userBreak_ = true;
}

// Puts the mixer back, closes the writer, and only then renames the file, because closing can
// still write to it or fail. The old file is replaced only if replaceFile is set, the writer
// closed well and no write error stands.
void TKEL_ExportRun::Finish(bool reachedLoop, bool replaceFile) {
  std::error_code ec;
  bool written = false;
  if (reachedLoop) {
    // 1.
    host_.SetAudioOutputEnabled(true);
    host_.RestorePlayStatus();
    host_.SetPresentEnabled(true);
    host_.SetScreenSaverInhibited(false);
  }
  // 3.
  host_.HighlightInfoLabel(0);
  // The block length and the last-bit switch were saved together, so one test serves for both.
  if (savedBlockSizeMS_ >= 0) {
    host_.ShowBlockLength(mixer_.SetBlockSizeMS(savedBlockSizeMS_));
    // The live show keeps its last-bit switch and its routing, as the WAVE export leaves them.
    mixer_.SetEncodeToLastBit(savedLastBit_);
  }
  savedBlockSizeMS_ = -1;
  if (routed_)
    for (int32_t a = 0; a < int32_t(savedRouting_.size()); ++a) mixer_.SetAddressPlayer(a, savedRouting_[size_t(a)]);
  routed_ = false;
  // The writer ends before the run's last word: a file that cannot be finished is a failed run.
  if (avi_) {
    try {
      avi_->Close();
      // A writer closed before the loop leaves written false, so its file is never put in place of
      // the old one.
      written = reachedLoop;
    } catch (const EAVIError& e) {
      if (reachedLoop) WriteFailed(e.what());
      else LogExportLine(e.what());
    }
    avi_.reset();
  } else if (reachedLoop) {
    const HRESULT stop = graph_->Stop();
    written = !Failed(stop);
    if (!written) WriteFailed("Stopping the writer: " + ExportResultText(stop));
  } else {
    graph_->Stop();
  }
  graph_->FreeStreamConfig(true);
  graph_->FreeStreamConfig(false);
  // A configuration applied stays on its encoder: with a list shown the graph goes; so does
  // a graph whose writer failed, with the error its source kept.
  if (!writeError_.empty() || s_.Writer.Technique == TKEL_ExportTechnique::WMV || s_.Writer.Technique == TKEL_ExportTechnique::WMA ||
      writer_.AudioStreamConfigCount > 0 || writer_.VideoStreamConfigCount > 0)
    graph_->ResetFilterGraph();
  frameBuffer_.clear();
  audioBuffer_.clear();
  captureBits_.clear();
  // The new file replaces the old one only now, whole (a broken run's part included); a run
  // whose writes failed leaves the old file as it was.
  if (written && replaceFile && writeError_.empty()) {
    // Synced before and after the rename: after a power loss the file is the old one or the
    // whole new one.
    if (!CommitSideFile(temporary_, s_.Writer.FileName))
      WriteFailed(s_.Writer.FileName + " could not be replaced: " + std::strerror(errno));
  }
  // After a successful rename nothing is left under this name and the call does nothing; otherwise
  // it deletes the unused file. With the error code given, a failure to delete does not throw.
  fs::remove(temporary_, ec);
  if (reachedLoop) {
    // 2.
    const bool complete = !userBreak_ && writeError_.empty();
    for (int32_t kind = 1; kind <= 2; ++kind) host_.ShowProgress(kind, complete ? 1000 : 0);
    if (!writeError_.empty())
      host_.AppendStatusText("\r\n\r\n Writing " + s_.Writer.FileName + " failed: " + writeError_);
    else
      host_.AppendStatusText(userBreak_ ? "\r\n\r\n User-break!" : "\r\n\r\n FINISHED OK");
  }
  FinalSteps();
}

// Ends each run that got past the first tests, including those that stopped before a writer was
// opened. Mouse messages are dropped while the program still counts as busy, and the show returns
// to the area's start.
void TKEL_ExportRun::FinalSteps() {
  // 4. Clicks made while the run held the program are not replayed after it.
  host_.SetScreenSaverInhibited(false);
  host_.SetFrameExactMode(false);
  DropPendingMouseMessages();
  // 5.
  PopCursor();
  running_ = false;
  TKEL_RemoteCommands_Manager::SetExportRunning(false);
  host_.ShowCurrentAction("");
  host_.ShowCancelCaption("EXIT");
  host_.SetRenderLoopIdleWait(true);
  SetProgramBusy(false);
  host_.SetShowPosition(s_.AreaFrom);
}
