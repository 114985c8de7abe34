/*
 * Renders a stretch of the show into a wave file offline, in steps of at most StepFrames frames.
 * Run validates the request, keeps the mixer's routing, last-bit switch and position in a guard
 * object, builds the temporary file and passes it to MixArea, which calls Mix for each step and
 * writes the result through an ownerless TWaveDatei. After a complete mix Run commits the file,
 * drops the destination's caches and makes listed objects of that name reopen it, in that order.
 * Mix, Progress and Settle are replaceable callbacks.
 */
#include "audio/Trackbounce.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/WaveMixer.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBounceLogSource = "Trackbouncing";
// Show time units in one second: frames times this, divided by the rate, gives show time, so 22050
// frames at 44100 Hz are 5000000.
constexpr int64_t kBounceUnits = 10000000;

bool HasWaveExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return ext == ".WAV";
}

// A stereo 16-bit file at rate with no frames.
bool WriteEmptyWave(const fs::path& file, uint32_t rate) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Writes the low byte first on every machine: 36 becomes 24 00 00 00 in hex. That 36 counts WAVE
  // (4), the format chunk (8 + 16) and the empty data chunk's header (8).
  const auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
  };
  out.write("RIFF", 4);
  le(36, 4);
  out.write("WAVEfmt ", 8);
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(rate, 4);
  le(rate * 4, 4);
  le(4, 2);
  le(16, 2);
  out.write("data", 4);
  le(0, 4);
  return bool(out);
}

// The listed file objects of a name read it again after it was replaced.
void ReopenListed(const fs::path& file) {
  if (!GlobalWaveDateiManager) return;
  // Handles opened before the replacement still point to the old file, so an equal name is not
  // enough to see the new samples.
  for (int i = 0; i < GlobalWaveDateiManager->Count(); ++i)
    if (auto* wave = dynamic_cast<TWaveDatei*>(GlobalWaveDateiManager->GetFile(i)))
      if (SameTextLocked(wave->GetFileName(), file.string())) wave->Reopen();
}

// Both places a wave file's waveform cache may be kept.
void RemoveCaches(const fs::path& file) {
  std::error_code ec;
  fs::remove(fs::path(file).replace_extension(".WIF"), ec);
  fs::remove(TWaveDatei::TempCacheFileName(file.string()), ec);
}

}  // namespace

TTrackbounceToWave::TTrackbounceToWave(TWaveMixer& mixer, TGlobalMediaManager* engine)
    : mixer_(mixer), engine_(engine) {
  // Four bytes make one stereo 16-bit frame. The two counters passed to MixBlock are not used
  // afterwards; MixComplete alone decides whether the step counts as complete.
  Mix = [this](int16_t* buffer, int32_t frameCount, bool firstPart) {
    int32_t written = 0, frames = 0;
    mixer_.MixBlock(mixer_.GetWavePlayer(0), buffer, frameCount * 4, false, true, firstPart, written, frames);
    return mixer_.MixComplete();
  };
  Settle = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

std::string TTrackbounceToWave::ResultText(TTrackbounceResult result) {
  switch (result) {
    case TTrackbounceResult::OpenFailed: return "Could not open destination wave-file";
    case TTrackbounceResult::Aborted: return "Trackbouncing was aborted";
    case TTrackbounceResult::WriteFailed: return "Could not write samples to file";
    case TTrackbounceResult::WrongFormat:
      return "Only stereo wavefiles with the same samplerate as project are allowed, or enter a new filename.";
    default: return {};
  }
}

fs::path TTrackbounceToWave::TemporaryName(const fs::path& file) {
  fs::path temporary = file;
  // Show.WAV becomes Show.bouncing.WAV. The .WAV ending must stay last, since TWaveDatei::Open
  // refuses other names.
  temporary.replace_filename(file.stem().string() + ".bouncing.WAV");
  return temporary;
}

bool TTrackbounceToWave::OffersMethod(const fs::path& file, TTrackbounceMethod method, int64_t areaStart) {
  if (method == TTrackbounceMethod::NewFile) return true;
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  TWaveDatei wave(nullptr);
  wave.Open(file.string());
  if (!wave.IsOpen()) return false;
  if (!wave.IsStereo() || int32_t(wave.GetSampleRate()) != mixer_.GetSampleRate()) return false;
  // Takes areaStart as show time: a start at 10 seconds at 44100 Hz needs at least 441000 frames
  // in the file. A shorter one would get silence between its end and the area.
  if (method == TTrackbounceMethod::Overwrite) return wave.GetSampleCount() >= mixer_.RefTimeToSamples(areaStart);
  return true;
}

TTrackbounceResult TTrackbounceToWave::Run(const TTrackbounceRequest& request) {
  if (!HasWaveExtension(request.FileName)) return TTrackbounceResult::NotAWaveName;
  if (!OffersMethod(request.FileName, request.Method, request.AreaStart)) return TTrackbounceResult::WrongFormat;

  // Step 2, and what comes back on every path (step 8).
  const bool lastBit = mixer_.GetEncodeToLastBit();
  std::array<int32_t, WaveMixerAddressCount> routing{};
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) routing[size_t(a)] = mixer_.GetAddressPlayer(a);
  int64_t position = mixer_.GetPosition();
  if (engine_) {
    engine_->SetTransportState(TransportPause);
    position = engine_->GetPosition();
    engine_->SetPosition(request.AreaStart);
    engine_->SetAudioOutputEnabled(false);
  }
  // The destructor runs on every return below, so the guard is declared before the last-bit switch
  // and the routing are changed. It refers to the routing array, which is declared earlier and so
  // outlives it.
  struct TRestore {
    TTrackbounceToWave& self;
    bool lastBit;
    const std::array<int32_t, WaveMixerAddressCount>& routing;
    int64_t position;
    ~TRestore() {
      for (int32_t a = 0; a < WaveMixerAddressCount; ++a) self.mixer_.SetAddressPlayer(a, routing[size_t(a)]);
      self.mixer_.SetEncodeToLastBit(lastBit);
      if (self.engine_) {
        self.engine_->SetAudioOutputEnabled(true);
        self.engine_->SetPosition(position);
      } else {
        self.mixer_.SetPosition(position);
      }
    }
  } restore{*this, lastBit, routing, position};
  if (Settle) Settle(SettleMs);
  mixer_.SetEncodeToLastBit(request.LastBitEncoding);

  // Step 3: the temporary file beside the destination.
  const fs::path temporary = TemporaryName(request.FileName);
  std::error_code ec;
  fs::remove(temporary, ec);
  bool made = false;
  if (request.Method == TTrackbounceMethod::NewFile)
    made = WriteEmptyWave(temporary, uint32_t(mixer_.GetSampleRate()));
  else
    made = fs::copy_file(request.FileName, temporary, fs::copy_options::overwrite_existing, ec);
  if (!made) {
    WriteLogLine("Could not open destination wave-file " + request.FileName.string(), true, kBounceLogSource);
    return TTrackbounceResult::OpenFailed;
  }
  const TTrackbounceResult result = MixArea(request, temporary);
  // The temporary file's cache goes with it; the destination's old one describes the
  // samples it had, so every open computes it anew from the new ones.
  RemoveCaches(temporary);
  if (result != TTrackbounceResult::Done) {
    fs::remove(temporary, ec);
    WriteLogLine(ResultText(result) + " (" + request.FileName.string() + ")", true, kBounceLogSource);
    return result;
  }
  // Synced before and after the rename: after a power loss the file is the old one or the
  // whole new one.
  if (!CommitSideFile(temporary, request.FileName)) return TTrackbounceResult::OpenFailed;
  // Must come before the reopen: OpenCache judges a cache by its length only, and an overwrite
  // within the old length leaves that unchanged.
  RemoveCaches(request.FileName);
  ReopenListed(request.FileName);
  return TTrackbounceResult::Done;
}

TTrackbounceResult TTrackbounceToWave::MixArea(const TTrackbounceRequest& request, const fs::path& temporary) {
  TWaveDatei wave(nullptr);
  wave.Open(temporary.string());
  if (!wave.IsOpen()) return TTrackbounceResult::OpenFailed;
  int64_t write = 0;
  if (request.Method == TTrackbounceMethod::Overwrite) write = mixer_.RefTimeToSamples(request.AreaStart);
  if (request.Method == TTrackbounceMethod::Append) write = wave.GetSampleCount();

  // Step 4.
  IWaveMixerZLnkSide& zlnk = mixer_.ZLnkSide();
  if (request.LastBitEncoding) {
    zlnk.SetPositionMS(request.AreaStart);
    zlnk.ResendAllDeviceStates();
  }
  mixer_.SetPosition(request.AreaStart);
  // Every address goes to player 0, the one player the default Mix renders; Run's guard puts the
  // old routing back.
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) mixer_.SetAddressPlayer(a, 0);

  // Step 5, counted in frames: the area's frames are mixed exactly once each.
  const int32_t rate = mixer_.GetSampleRate();
  const int64_t first = mixer_.RefTimeToSamples(request.AreaStart);
  const int64_t total = mixer_.RefTimeToSamples(request.AreaEnd) - first;
  const int64_t totalMs = total * 1000 / rate;
  std::vector<int16_t> step(size_t(StepFrames) * 2);
  for (int64_t done = 0; done < total;) {
    // 60000 frames are mixed as 25000, 25000 and 10000. An area that ends at or before its start
    // runs no step.
    const int32_t n = int32_t(std::min<int64_t>(StepFrames, total - done));
    if (request.LastBitEncoding) {
      // The Z-LNK side is prepared up to two steps past done. At 44100 Hz with done 0 and n 25000,
      // that is 50000 frames or 11337868 units after AreaStart.
      const int64_t due = request.AreaStart + (done + 2 * int64_t(n)) * kBounceUnits / rate;
      for (int guard = 0; zlnk.GetPositionMS() <= due && guard < 100000; ++guard) {
        const int64_t before = zlnk.GetPositionMS();
        zlnk.PrepareOutputBuffer(due);
        if (zlnk.GetPositionMS() == before) break;  // the bus has nothing further to prepare
      }
    }
    // An incomplete mix is mixed again over the same stretch (never the next one), so
    // the file has no gap; after the last try its frames are taken as they are.
    const TWaveMixer::TPlayerMixMark mark = mixer_.GetPlayerMixMark(0);
    for (int32_t call = 1;; ++call) {
      // Cleared before every try, so samples of an incomplete try do not stay in the next.
      std::fill(step.begin(), step.end(), int16_t(0));
      if (Mix(step.data(), n, done == 0) || call >= MaxMixCalls) break;
      // A repeat of the first step is marked by firstPart being true again; later steps need the
      // saved mark to go back.
      if (done != 0) mixer_.SetPlayerMixMark(0, mark);
    }
    const int32_t wrote = wave.WriteFrames(int32_t(write), n, n * 4, step.data());
    // A short write can mean a full disk, the 32-bit size limit or a failed write; Run then
    // deletes the temporary file.
    if (wrote < n) return TTrackbounceResult::WriteFailed;
    write += n;
    done += n;
    // Asked after the step is written; the first 25000 frames at 44100 Hz report 566 ms.
    if (Progress && !Progress(done * 1000 / rate, totalMs)) return TTrackbounceResult::Cancelled;
  }
  wave.Close();
  return TTrackbounceResult::Done;
}
