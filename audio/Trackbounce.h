#pragma once
// The WAVE export (track bouncing): the marked area of the show mixed offline through the
// mixer's block routine into a 16-bit stereo file at the mixer's rate, optionally with the
// Z-LNK bytes in the lowest bit. It makes a new file, appends to an existing one or
// overwrites one from the area's start.
//
// The mix goes into a temporary file beside the destination (a copy of it for append and
// overwrite), which replaces the destination only when the whole area was mixed: a failed
// or cancelled run leaves the destination as it was. The routing of the addresses, the
// last-bit switch and the engine's position come back on every path.
//
// User-interface thread; the mixer's players must be stopped (the engine paused).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class TWaveMixer;
class TGlobalMediaManager;

enum class TTrackbounceMethod : int32_t { NewFile = 0, Append = 1, Overwrite = 2 };

enum class TTrackbounceResult {
  Done,
  NotAWaveName,   // the name does not end in ".WAV"
  WrongFormat,    // append or overwrite on a file that cannot take them
  OpenFailed,     // "Could not open destination wave-file"
  Aborted,        // "Trackbouncing was aborted": a step mixed no frames
  WriteFailed,    // "Could not write samples to file"
  Cancelled,
};

struct TTrackbounceRequest {
  std::filesystem::path FileName;
  TTrackbounceMethod Method = TTrackbounceMethod::NewFile;
  int64_t AreaStart = 0;  // show time
  int64_t AreaEnd = 0;
  bool LastBitEncoding = false;
};

class TTrackbounceToWave {
 public:
  static constexpr int32_t StepFrames = 25000;
  static constexpr int32_t MaxMixCalls = 11;
  static constexpr uint32_t SettleMs = 1000;

  // Mixes frameCount frames for player A into buffer; false when the mix was incomplete.
  using TMixFunction = std::function<bool(int16_t* buffer, int32_t frameCount, bool firstPart)>;
  // After each step: the mixed and the total length in ms; false cancels.
  using TProgress = std::function<bool(int64_t mixedMs, int64_t totalMs)>;

  // engine may be null (the mixer's own position is then kept).
  TTrackbounceToWave(TWaveMixer& mixer, TGlobalMediaManager* engine);

  // The methods an existing file offers for an area starting at that frame: a stereo
  // file at the mixer's rate can be appended to, and overwritten when it reaches the
  // area's start. A missing file offers the new file only.
  bool OffersMethod(const std::filesystem::path& file, TTrackbounceMethod method, int64_t areaStart);

  TTrackbounceResult Run(const TTrackbounceRequest& request);

  // Tests replace these.
  TMixFunction Mix;
  TProgress Progress;
  std::function<void(uint32_t ms)> Settle;

  static std::string ResultText(TTrackbounceResult result);
  static std::filesystem::path TemporaryName(const std::filesystem::path& file);

 private:
  TTrackbounceResult MixArea(const TTrackbounceRequest& request, const std::filesystem::path& temporary);

  TWaveMixer& mixer_;
  TGlobalMediaManager* engine_;
};
