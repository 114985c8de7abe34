/*
 * Plays decoded sound by cycling a fixed set of blocks between a registered source and the wave
 * output. Play fills the blocks and starts a feeder thread; a finished block comes back through
 * OnBlock into a queue, from which Feed takes it, refills it and writes it again until the source
 * runs out. The position is a base frame plus what the output has played since, so stopping and
 * seeking only move the base. Playback state changes under lock_, the registries under
 * gSourcesLock.
 */
#include "platform/MciPlayer.h"

#include <algorithm>
#include <map>

#include "platform/WaveAudio.h"

namespace platform {

namespace {

std::mutex gSourcesLock;
// Callers hold gSourcesLock for as long as they use the returned reference.
std::map<TMciDeviceType, TMciSourceOpenerWithWhy>& Sources() {
  static std::map<TMciDeviceType, TMciSourceOpenerWithWhy> sources;
  return sources;
}

// Both conversions round down, so a round trip can lose a millisecond: 1 ms gives 44 frames, and
// 44 frames give 0 ms.
int64_t FramesOf(int64_t ms) { return ms * IMciSource::SampleRate / 1000; }
int64_t MsOf(int64_t frames) { return frames * 1000 / IMciSource::SampleRate; }

}  // namespace

void RegisterMciSource(TMciDeviceType type, TMciSourceOpener opener) {
  if (!opener) return RegisterMciSource(type, TMciSourceOpenerWithWhy{});
  // The wrapper drops the reason string, so a failed Open through such a source leaves it empty.
  RegisterMciSource(type, [opener = std::move(opener)](const std::string& name, std::string&) { return opener(name); });
}

void RegisterMciSource(TMciDeviceType type, TMciSourceOpenerWithWhy opener) {
  std::lock_guard<std::mutex> lock(gSourcesLock);
  Sources()[type] = std::move(opener);
}

bool HasMciSource(TMciDeviceType type) {
  std::lock_guard<std::mutex> lock(gSourcesLock);
  return Sources().count(type) != 0;
}

namespace {
std::function<std::vector<std::string>()>& DriveLister() {
  static std::function<std::vector<std::string>()> lister;
  return lister;
}
}  // namespace

void RegisterMciDrives(std::function<std::vector<std::string>()> lister) {
  std::lock_guard<std::mutex> lock(gSourcesLock);
  DriveLister() = std::move(lister);
}

std::vector<std::string> MciDrives() {
  std::function<std::vector<std::string>()> lister;
  {
    std::lock_guard<std::mutex> lock(gSourcesLock);
    // Copied so that the lister runs after the lock is released and cannot hold up the registry.
    lister = DriveLister();
  }
  return lister ? lister() : std::vector<std::string>{};
}

TMciPlayer::TMciPlayer() : returned_(std::make_unique<TWaveBlockQueue>()) {}

TMciPlayer::~TMciPlayer() { Close(); }

bool TMciPlayer::Open() {
  std::string why;
  return Open(why);
}

bool TMciPlayer::Open(std::string& why) {
  Close();
  why.clear();
  TMciSourceOpenerWithWhy opener;
  {
    std::lock_guard<std::mutex> lock(gSourcesLock);
    auto it = Sources().find(DeviceType);
    if (it == Sources().end()) return false;
    opener = it->second;
  }
  std::unique_ptr<IMciSource> source = opener(FileName, why);
  if (!source) return false;
  // Drops whatever an opener wrote although it succeeded; after a failure its text stays for the
  // caller.
  why.clear();
  std::lock_guard<std::mutex> lock(lock_);
  source_ = std::move(source);
  tracks_ = source_->TrackStartsMs();
  mode_ = TMciMode::Stopped;
  baseFrame_ = 0;
  return true;
}

void TMciPlayer::Close() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    HaltOutput();
    if (out_) {
      for (auto& header : headers_) WaveOutUnprepareHeader(out_, header.get());
      WaveOutClose(out_);
      out_ = nullptr;
    }
  }
  // The feeder is joined with lock_ released, because Feed takes that lock for each block and the
  // join could otherwise never end. Wake gets it out of Pop to see quit_, which is then cleared
  // for the feeder of a later Play.
  if (feeder_.joinable()) {
    quit_ = true;
    returned_->Wake();
    feeder_.join();
    quit_ = false;
  }
  TWaveBlockQueue::TEntry entry;
  // Entries still in the queue point to headers that are freed just below.
  while (returned_->TryPop(entry)) {
  }
  std::lock_guard<std::mutex> lock(lock_);
  headers_.clear();
  data_.clear();
  queued_.clear();
  pending_ = 0;
  source_.reset();
  tracks_.clear();
  mode_ = TMciMode::NotReady;
}

TMciMode TMciPlayer::Mode() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!source_) return TMciMode::NotReady;
  if (source_->TrayOpen()) return TMciMode::Open;
  return mode_;
}

int64_t TMciPlayer::Length() {
  std::lock_guard<std::mutex> lock(lock_);
  return source_ ? source_->LengthMs() : 0;
}

int64_t TMciPlayer::Position() {
  std::lock_guard<std::mutex> lock(lock_);
  return source_ ? std::min(MsOf(PlayedFrames()), source_->LengthMs()) : 0;
}

int32_t TMciPlayer::Tracks() {
  std::lock_guard<std::mutex> lock(lock_);
  return int32_t(tracks_.size());
}

int64_t TMciPlayer::TrackPosition(int32_t track) {
  std::lock_guard<std::mutex> lock(lock_);
  return track >= 1 && track <= int32_t(tracks_.size()) ? tracks_[size_t(track - 1)] : 0;
}

int64_t TMciPlayer::PlayedFrames() {
  if (!out_ || (mode_ != TMciMode::Playing && mode_ != TMciMode::Paused)) return baseFrame_;
  uint32_t samples = 0;
  WaveOutGetPosition(out_, samples);
  // The unsigned difference survives a wrap of the output's counter: from a start of 4294967000 to
  // a count of 704 it gives 1000 frames.
  return baseFrame_ + int64_t(samples - outputStart_);
}

// Stops the output where it is; every block comes back.
void TMciPlayer::HaltOutput() {
  if (mode_ != TMciMode::Playing && mode_ != TMciMode::Paused) return;
  // Must come before the mode changes: once stopped, PlayedFrames returns baseFrame_ alone, and
  // the progress since Play would be lost.
  baseFrame_ = PlayedFrames();
  mode_ = TMciMode::Stopped;
  if (out_) WaveOutReset(out_);
  // Entries of the returned blocks still queued are stale now.
  std::fill(queued_.begin(), queued_.end(), false);
  pending_ = 0;
}

// Called with lock_ held, for a block the output does not have. False means nothing was queued,
// because the source ended or the output refused the block.
bool TMciPlayer::FillBlock(TWaveHeader& header) {
  auto& data = data_[header.User];
  const int32_t frames = sourceEnded_ ? 0 : source_->Read(data.data(), BlockFrames);
  if (frames <= 0) {
    sourceEnded_ = true;
    return false;
  }
  // Two 16-bit channels make 4 bytes a frame, so a short read of 1000 frames sends 4000 bytes and
  // no old samples after them.
  header.BufferLength = uint32_t(frames) * 4;
  if (WaveOutWrite(out_, &header) != MMSYSERR_NOERROR) return false;
  queued_[header.User] = true;
  ++pending_;
  return true;
}

void TMciPlayer::Play() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!source_ || source_->TrayOpen()) return;
  if (mode_ == TMciMode::Paused) {
    WaveOutRestart(out_);
    mode_ = TMciMode::Playing;
    return;
  }
  if (mode_ != TMciMode::Stopped) return;
  if (!out_) {
    TWaveFormat format;
    if (WaveOutOpen(&out_, 0, format, &TMciPlayer::OnBlock, reinterpret_cast<uintptr_t>(this), CALLBACK_FUNCTION) !=
        MMSYSERR_NOERROR) {
      out_ = nullptr;
      return;
    }
    headers_.clear();
    data_.assign(BlockCount, std::vector<int16_t>(size_t(BlockFrames) * 2));
    queued_.assign(BlockCount, false);
    for (int32_t i = 0; i < BlockCount; ++i) {
      auto header = std::make_unique<TWaveHeader>();
      header->Data = reinterpret_cast<char*>(data_[size_t(i)].data());
      header->BufferLength = uint32_t(BlockFrames) * 4;
      // The block's index in data_ and queued_, by which FillBlock and Feed find its state from
      // the header alone.
      header->User = uintptr_t(i);
      WaveOutPrepareHeader(out_, header.get());
      headers_.push_back(std::move(header));
    }
  }
  if (!feeder_.joinable()) feeder_ = std::thread([this] { Feed(); });
  if (baseFrame_ >= FramesOf(source_->LengthMs())) return;
  source_->Seek(baseFrame_);
  sourceEnded_ = false;
  uint32_t samples = 0;
  // The output stays open between plays, so its count is taken as the new zero point rather than
  // assumed to be 0.
  WaveOutGetPosition(out_, samples);
  outputStart_ = samples;
  mode_ = TMciMode::Playing;
  for (auto& header : headers_)
    if (!FillBlock(*header)) break;
  // With no block queued, no completion would reach Feed to end playback, so the mode goes back
  // here.
  if (pending_ == 0) mode_ = TMciMode::Stopped;
}

void TMciPlayer::Pause() {
  std::lock_guard<std::mutex> lock(lock_);
  if (mode_ != TMciMode::Playing) return;
  WaveOutPause(out_);
  mode_ = TMciMode::Paused;
}

void TMciPlayer::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  HaltOutput();
}

void TMciPlayer::Seek(int64_t ms) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!source_) return;
  HaltOutput();
  // Beyond the end means the end: 7000 in a medium of 5000 ms becomes frame 220500, from which
  // Play starts nothing.
  baseFrame_ = FramesOf(std::clamp<int64_t>(ms, 0, source_->LengthMs()));
}

void TMciPlayer::Eject() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!source_) return;
  HaltOutput();
  source_->SetTray(true);
}

void TMciPlayer::CloseDoor() {
  std::lock_guard<std::mutex> lock(lock_);
  if (source_) source_->SetTray(false);
}

void TMciPlayer::OnBlock(TWaveOut*, uint32_t message, uintptr_t instance, TWaveHeader* header) {
  if (message != WOM_DONE) return;
  auto* self = reinterpret_cast<TMciPlayer*>(instance);
  // Only queues the header; refilling needs lock_ and reads the source, so it is left to Feed.
  self->returned_->Push({header, self});
}

void TMciPlayer::Feed() {
  while (!quit_) {
    TWaveBlockQueue::TEntry entry;
    if (!returned_->Pop(entry)) continue;
    std::lock_guard<std::mutex> lock(lock_);
    TWaveHeader& header = *entry.Header;
    // A block taken back by HaltOutput may still have an entry here. Either queued_ is false, or a
    // new Play has queued it again and its flags show it still in the output; skipping it keeps
    // pending_ from being counted down for a block not yet played.
    if (!queued_[header.User] || !(header.Flags.load() & WHDR_DONE) || (header.Flags.load() & WHDR_INQUEUE)) continue;
    queued_[header.User] = false;
    --pending_;
    if (mode_ == TMciMode::Playing && !sourceEnded_) FillBlock(header);
    // The last block played: the medium's end.
    if (mode_ == TMciMode::Playing && pending_ == 0) {
      baseFrame_ = std::min(PlayedFrames(), FramesOf(source_->LengthMs()));
      mode_ = TMciMode::Stopped;
    }
  }
}

}  // namespace platform
