/*
 * Runs the show's wave mixer apart from the mixing itself: it keeps the settings, drives the wave
 * players through stop, pause and play, and tells the clock position. Settings from a record, a
 * section file or the global INI file end in the same clamping setters. A locate stops the
 * players, moves the clock and mix marks under mixLock_, then arms a tick on which IdleTick puts
 * the transport back to the engine's state. A separate thread prepares stream readers around the
 * first used player's mix mark. Where locks nest here, transportLock_ comes first, then mixLock_,
 * then eventLock_ or clockLock_.
 */
#include "audio/WaveMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_AudioStreamReader.h"
#include "platform/PlatformTime.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "platform/ThreadName.h"

namespace {

// Time units per second, so one unit is 100 ns: frames are time x rate / kUnits.
constexpr int64_t kUnits = 10000000;
// About 29 years in these units. Dividing by 1000 leaves wide headroom for adding played time to a
// position without overflow.
constexpr int64_t kMaxPosition = INT64_MAX / 1000;
constexpr uint32_t kLookAheadWaitMs = 4000;
constexpr uint32_t kLookAheadLockMs = 10000;
// The window in which readers are prepared: with the mix at 30 s it spans 20 s to 50 s.
constexpr int64_t kLookBehind = 10 * kUnits;
constexpr int64_t kLookAhead = 20 * kUnits;
constexpr const char* kLogSource = "MOX Wavemixer";
// Stands in while no side is set, so ZLnkSide() can hand out a reference and its callers need no
// null test.
TNullWaveMixerZLnkSide gNullZLnkSide;

// Limits in 64 bits before narrowing, so an oversized number from a settings file becomes the
// limit instead of wrapping.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); }

// "BlockSizeMS": negative lets the byte size govern (0), up to 49 gives 50, at most 5000.
int32_t ClampBlockMS(int64_t ms) {
  if (ms < 0) return 0;
  if (ms < 50) return 50;
  return int32_t(std::min<int64_t>(ms, 5000));
}

// Puts a dot before each group of three digits counted from the right: 1234567 gives 1.234.567.
// The test for i > 0 keeps 123456 from starting with a dot.
std::string GroupedNumber(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// The pattern must take exactly one int; a result longer than 63 characters is cut.
std::string Key(const char* pattern, int32_t n) {
  char key[64];
  std::snprintf(key, sizeof key, pattern, n);
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Settings as named values

TManagerSettingsRecord TWaveMixerSettings::ToRecord() const {
  // The keys are the ones the section and INI files use, so a renamed key must change here, in
  // FromRecord and in the load and save templates. "MainVolume" carries the master gain, not the
  // volume given to SetMainVolume.
  TManagerSettingsRecord r;
  r["MainVolume"] = std::to_string(MasterGain);
  r["SampleRate"] = std::to_string(SampleRate);
  r["BlockNumber"] = std::to_string(BlockNumber);
  r["BlockSize"] = std::to_string(BlockSize);
  r["BlockSizeMS"] = std::to_string(BlockSizeMS);
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    const TWaveTrackRec& t = Tracks[size_t(a)];
    r[Key("Address%d_Name", a)] = t.Name;
    r[Key("Address%d_WavePlayerNr", a)] = std::to_string(t.WavePlayerNr);
    r[Key("Address%d_Volume", a)] = std::to_string(t.Volume);
    r[Key("Address%d_Balance", a)] = std::to_string(t.Balance);
    r[Key("Address%d_Muted", a)] = t.Muted ? "1" : "0";
  }
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    r[Key("DevIDForWavePlayerNr%d", p)] = std::to_string(PlayerDevices[size_t(p)]);
  r["EncodeToLastBitEnabled"] = EncodeToLastBit ? "1" : "0";
  return r;
}

// A missing key leaves its field untouched, so a partial record can be laid over existing
// settings. Values are not limited to their ranges here; the setters do that when the settings are
// applied.
void TWaveMixerSettings::FromRecord(const TManagerSettingsRecord& r) {
  const auto number = [&](const std::string& key, int32_t& value) {
    const auto it = r.find(key);
    if (it == r.end()) return;
    // stoll throws on text without a leading number or beyond 64 bits, and the field then keeps
    // its value. Trailing text is accepted: "12abc" gives 12.
    try {
      value = int32_t(std::clamp<long long>(std::stoll(it->second), INT32_MIN, INT32_MAX));
    } catch (const std::exception&) {
    }
  };
  // Only the text "1" means true; a present key with other text sets the flag to false.
  const auto flag = [&](const std::string& key, bool& value) {
    if (const auto it = r.find(key); it != r.end()) value = it->second == "1";
  };
  number("MainVolume", MasterGain);
  number("SampleRate", SampleRate);
  number("BlockNumber", BlockNumber);
  number("BlockSize", BlockSize);
  number("BlockSizeMS", BlockSizeMS);
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    TWaveTrackRec& t = Tracks[size_t(a)];
    if (const auto it = r.find(Key("Address%d_Name", a)); it != r.end()) t.Name = it->second;
    number(Key("Address%d_WavePlayerNr", a), t.WavePlayerNr);
    number(Key("Address%d_Volume", a), t.Volume);
    number(Key("Address%d_Balance", a), t.Balance);
    flag(Key("Address%d_Muted", a), t.Muted);
  }
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) number(Key("DevIDForWavePlayerNr%d", p), PlayerDevices[size_t(p)]);
  flag("EncodeToLastBitEnabled", EncodeToLastBit);
}

// ---------------------------------------------------------------------------------------
// Life

TWaveMixer::TWaveMixer(TDirectSoundManager* owner, TTickSource tick, TStoreSource store)
    : owner_(owner), tick_(std::move(tick)), store_(std::move(store)) {
  // Two samples per frame, left and right interleaved.
  readBuffer_.assign(size_t(WaveMixerBufferFrames) * 2, 0);
  trackBuffer_.assign(size_t(WaveMixerBufferFrames) * 2, 0);
  masterBuffer_.assign(size_t(WaveMixerBufferFrames) * 2, 0);
  // One level entry covers a twentieth of a second: 2205 frames at 44100 Hz.
  framesPerLevelEntry_ = sampleRate_.load() / 20;
  // Without an owner the mixer still comes up but its player slots stay empty, which is why the
  // loops over players_ test each pointer.
  if (!owner_) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Owner of TWaveMixer must be of Type TDirectSoundManager",
                                                 "TWaveMixer init error", 20000, 0);
  } else {
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) {
      players_[size_t(p)] = owner_->CreatePlayer("WavePlayer" + std::to_string(p) + "_ForWaveMixer");
      if (players_[size_t(p)]) {
        players_[size_t(p)]->SetFillOwner(this);
        players_[size_t(p)]->SetDevice(playerDevices_[size_t(p)]);
      }
    }
  }
  RecomputeFormats();
  // Started last, because the loop soon reads the players and the mix marks.
  lookAhead_ = std::thread([this] { platform::NameThisThread("mix ahead"); LookAheadLoop(); });
}

// Both flags go up before the notification, and lookAheadWake_ is set under eventLock_, so the
// thread cannot miss the wake between testing its condition and going to sleep. A pass already
// running is finished first, so the join can take as long as that pass.
TWaveMixer::~TWaveMixer() {
  shuttingDown_.store(true);
  abort_.store(true);
  {
    std::lock_guard<std::mutex> events(eventLock_);
    lookAheadWake_ = true;
  }
  eventChanged_.notify_all();
  // The thread uses the store and the players: it ends before they go.
  if (lookAhead_.joinable()) lookAhead_.join();
  // Released by hand while the mixer's other members still exist, since each player has this
  // object as its fill owner.
  for (auto& player : players_) player.reset();
}

uint32_t TWaveMixer::Tick() const { return tick_ ? tick_() : GetMasterTickMS(); }

// An injected source takes precedence over the engine. The result may be null, and stays valid
// only under the show-wide access that LookAheadLoop holds around it.
TCommandListmanager* TWaveMixer::ActiveStore() const {
  if (store_) return store_();
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->ActiveStore() : nullptr;
}

// The pointer is kept without ownership: the side must be replaced, or set to null, before it is
// destroyed.
void TWaveMixer::SetZLnkSide(IWaveMixerZLnkSide* side) { zlnkSide_.store(side); }

IWaveMixerZLnkSide& TWaveMixer::ZLnkSide() const {
  IWaveMixerZLnkSide* side = zlnkSide_.load();
  return side ? *side : gNullZLnkSide;
}

// ---------------------------------------------------------------------------------------
// Settings

void TWaveMixer::RecomputeFormats() {
  // The players' format is 16-bit stereo at the mixer's rate; the readers' the same with
  // 32-bit samples. Both follow the rate, which is all that is kept of them here.
  framesPerLevelEntry_ = std::max(1, sampleRate_.load() / 20);
  // Widened before multiplying; three blocks of 44100 bytes give 132300.
  bufferBytes_ = int64_t(blockNumber_) * blockSize_;
}

// The rate passes from player to player and each may alter it, so the value kept is what the last
// player answered, not necessarily the one asked for. Callers should go on with the returned rate.
int32_t TWaveMixer::SetSampleRate(int32_t rate) {
  for (auto& player : players_)
    if (player) rate = player->SetSampleRate(rate);
  // A rate of zero or less falls back to 44100, because the frame and time conversions divide by
  // it.
  sampleRate_.store(rate > 0 ? rate : 44100);
  framesPerLevelEntry_ = std::max(1, sampleRate_.load() / 20);
  return sampleRate_.load();
}

// Negotiated like the sample rate. bufferBytes_ is not renewed here; RecomputeFormats and
// SetTransportState do that.
int32_t TWaveMixer::SetBlockSize(int32_t bytes) {
  for (auto& player : players_)
    if (player) bytes = player->SetBlockSize(bytes);
  return blockSize_ = bytes;
}

int32_t TWaveMixer::SetBlockNumber(int32_t count) {
  for (auto& player : players_)
    if (player) count = player->SetBlockNumber(count);
  return blockNumber_ = count;
}

int32_t TWaveMixer::SetBlockSizeMS(int32_t ms) {
  for (auto& player : players_)
    if (player) ms = player->SetBlockSizeMS(ms);
  return blockSizeMS_ = ms;
}

void TWaveMixer::SetMasterGain(int32_t gain) { masterGain_.store(std::clamp(gain, 0, WaveMixerMaxMasterGain)); }

// Goes straight to the players in use, from 0 to 100, while the master gain is only stored in the
// mixer. This volume is not part of the saved settings.
void TWaveMixer::SetMainVolume(int32_t volume) {
  mainVolume_ = std::clamp(volume, 0, 100);
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (players_[size_t(p)] && IsPlayerUsed(p)) players_[size_t(p)]->SetVolume(mainVolume_);
}

// Works in two passes: first each used player may narrow the rate, then the result is set on them
// all, so they run equally fast. If one player limits 4.0 to 2.0, the others get 2.0 as well.
float TWaveMixer::SetPlaybackRate(float rate) {
  const float asked = rate;
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (players_[size_t(p)] && IsPlayerUsed(p)) players_[size_t(p)]->ClampRate(rate);
  rate_.store(rate);
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (players_[size_t(p)] && IsPlayerUsed(p)) players_[size_t(p)]->SetRate(rate);
  // The direction changes only when the players accepted the rate unaltered; a limited rate leaves
  // forward_ as it was.
  if (rate == asked) forward_.store(rate > 0);
  return rate;
}

// Rate, block layout and last-bit encoding are taken over only while stopped, as the players'
// buffers depend on the format. Gain, tracks and devices apply in each transport state.
void TWaveMixer::ApplySettings(const TWaveMixerSettings& s) {
  if (transportState_.load() == wpsStopped) {
    SetSampleRate(s.SampleRate);
    SetBlockNumber(s.BlockNumber);
    SetBlockSizeMS(s.BlockSizeMS);
    // A duration of 0 lets the byte size govern, so it is set after the duration and only in that
    // case.
    if (s.BlockSizeMS == 0) SetBlockSize(s.BlockSize);
    SetEncodeToLastBit(s.EncodeToLastBit);
  }
  SetMasterGain(s.MasterGain);
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    const TWaveTrackRec& t = s.Tracks[size_t(a)];
    SetAddressName(a, t.Name);
    SetAddressPlayer(a, t.WavePlayerNr);
    SetAddressVolume(a, t.Volume);
    SetAddressBalance(a, t.Balance);
    SetAddressMuted(a, t.Muted);
  }
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) SetPlayerDevice(p, s.PlayerDevices[size_t(p)]);
  RecomputeFormats();
}

// Starts from the current settings, so keys absent from the record change nothing.
void TWaveMixer::ApplySettings(const TManagerSettingsRecord& record) {
  TWaveMixerSettings s = CurrentSettings();
  s.FromRecord(record);
  ApplySettings(s);
}

TWaveMixerSettings TWaveMixer::CurrentSettings() const {
  TWaveMixerSettings s;
  s.MasterGain = masterGain_.load();
  s.SampleRate = sampleRate_.load();
  s.BlockNumber = blockNumber_;
  s.BlockSize = blockSize_;
  s.BlockSizeMS = blockSizeMS_;
  {
    // Copied under one lock, so the tracks belong together even while another thread sets an
    // address.
    std::lock_guard<std::mutex> guard(tracksLock_);
    s.Tracks = tracks_;
  }
  s.PlayerDevices = playerDevices_;
  s.EncodeToLastBit = lastBit_.Enabled();
  return s;
}

// The section's keys through a section file or the global INI file alike.
template <class F>
void TWaveMixer::LoadSettingsFrom(F& file, bool oldDevices) {
  const char* section = SectionName;
  const bool wasEnabled = playersEnabled_;
  // The players are switched off while their format and devices change, and the former state is
  // put back at the end, so loading does not enable a mixer that was off.
  SetPlayersEnabled(false);
  SetSampleRate(Clamp(file.ReadInt64(section, "SampleRate", 44100), 11025, 48000));
  SetBlockSize(Clamp(file.ReadInt64(section, "BlockSize", 44100), 4800, WaveMixerBufferFrames));
  SetBlockSizeMS(ClampBlockMS(file.ReadInt64(section, "BlockSizeMS", 500)));
  SetBlockNumber(Clamp(file.ReadInt64(section, "BlockNumber", 3), 2, 20));
  // The key "MainVolume" holds the master gain; a missing key gives 1024.
  SetMasterGain(Clamp(file.ReadInt64(section, "MainVolume", 1024), 0, WaveMixerMaxMasterGain));
  SetEncodeToLastBit(file.ReadBool(section, "EncodeToLastBitEnabled", false));
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    SetAddressName(a, file.ReadString(section, Key("Address%d_Name", a), "Wave-track"));
    // -1 sends the address to all players, 0 to 3 to a single one.
    SetAddressPlayer(a, Clamp(file.ReadInt64(section, Key("Address%d_WavePlayerNr", a), 0), -1, 3));
    SetAddressVolume(a, Clamp(file.ReadInt64(section, Key("Address%d_Volume", a), 1024), 0, 2048));
    SetAddressBalance(a, Clamp(file.ReadInt64(section, Key("Address%d_Balance", a), 0), -100, 100));
    SetAddressMuted(a, file.ReadBool(section, Key("Address%d_Muted", a), false));
  }
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) {
    // The default is the device now set, so a file without the key keeps the present choice.
    int32_t device = Clamp(file.ReadInt64(section, Key("DevIDForWavePlayerNr%d", p), GetPlayerDevice(p)), -1, INT32_MAX);
    // In section files up to version 3.07 a stored -1 is taken as device 0.
    if (oldDevices && device == -1) device = 0;
    SetPlayerDevice(p, device);
    // Hands the player its device together with the sample rate, which is why the rate is loaded
    // before this loop.
    ConfigurePlayer(p);
  }
  SetPlayersEnabled(wasEnabled);
  RecomputeFormats();
}

// Writes the same keys LoadSettingsFrom reads; a setting added to one must be added to the other,
// and to the record conversions.
template <class F>
void TWaveMixer::SaveSettingsTo(F& file) {
  const char* section = SectionName;
  file.WriteInt64(section, "SampleRate", sampleRate_.load());
  file.WriteInt64(section, "BlockSize", blockSize_);
  file.WriteInt64(section, "BlockSizeMS", blockSizeMS_);
  file.WriteInt64(section, "BlockNumber", blockNumber_);
  file.WriteInt64(section, "MainVolume", masterGain_.load());
  file.WriteBool(section, "EncodeToLastBitEnabled", lastBit_.Enabled());
  for (int32_t a = 0; a < WaveMixerAddressCount; ++a) {
    file.WriteString(section, Key("Address%d_Name", a), GetAddressName(a));
    file.WriteInt64(section, Key("Address%d_WavePlayerNr", a), GetAddressPlayer(a));
    file.WriteInt64(section, Key("Address%d_Volume", a), GetAddressVolume(a));
    file.WriteInt64(section, Key("Address%d_Balance", a), GetAddressBalance(a));
    file.WriteBool(section, Key("Address%d_Muted", a), IsAddressMuted(a));
  }
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    file.WriteInt64(section, Key("DevIDForWavePlayerNr%d", p), GetPlayerDevice(p));
}

void TWaveMixer::LoadSettings(TSectionItemDatei& file) {
  // Rounded to whole hundredths, because 3.07 has no exact binary form: a value held as 3.0699999
  // still compares as 307.
  LoadSettingsFrom(file, std::llround(double(file.Version) * 100) <= 307);
}
void TWaveMixer::SaveSettings(TSectionItemDatei& file) { SaveSettingsTo(file); }

namespace {

// The global INI file's accessors in the section file's shape.
struct TGlobalSettingsKeys {
  // The default travels as text, so a missing key parses back to it. The whole text must be a
  // number: an empty text or "12abc" gives the default. Numbers beyond 64 bits saturate and are
  // limited by the caller's Clamp.
  int64_t ReadInt64(const char* section, const std::string& key, int64_t def) {
    const std::string text = ReadGlobalString(section, key, std::to_string(def));
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == 0 && end != text.c_str() ? value : def;
  }
  bool ReadBool(const char* section, const std::string& key, bool def) { return ReadGlobalBool(section, key, def); }
  std::string ReadString(const char* section, const std::string& key, const std::string& def) {
    return ReadGlobalString(section, key, def);
  }
  void WriteInt64(const char* section, const std::string& key, int64_t value) {
    WriteGlobalString(section, key, std::to_string(value));
  }
  void WriteBool(const char* section, const std::string& key, bool value) { WriteGlobalBool(section, key, value); }
  void WriteString(const char* section, const std::string& key, const std::string& value) {
    WriteGlobalString(section, key, value);
  }
};

}  // namespace

void TWaveMixer::ReadGlobalSettings() {
  // Without the section (a first start) the mixer keeps what it was made with.
  TKELIniFile* ini = GetGlobalIniFile();
  // Loading without the section would put the default of each missing key over the present values.
  if (!ini || !ini->SectionExists(SectionName)) return;
  TGlobalSettingsKeys keys;
  // The global file gets no translation of old devices: -1 stays -1.
  LoadSettingsFrom(keys, false);
}

void TWaveMixer::WriteGlobalSettings() {
  TGlobalSettingsKeys keys;
  SaveSettingsTo(keys);
}

// ---------------------------------------------------------------------------------------
// Addresses and players

void TWaveMixer::SetAddressName(int32_t address, const std::string& name) {
  // In this group of accessors a setter ignores an invalid address, and a getter answers with a
  // fixed value. tracksLock_ is held for a single field, so two calls in a row are not one atomic
  // change.
  if (!ValidAddress(address)) return;
  std::lock_guard<std::mutex> guard(tracksLock_);
  tracks_[size_t(address)].Name = name;
}
std::string TWaveMixer::GetAddressName(int32_t address) const {
  if (!ValidAddress(address)) return "Wave-track";
  std::lock_guard<std::mutex> guard(tracksLock_);
  return tracks_[size_t(address)].Name;
}
void TWaveMixer::SetAddressPlayer(int32_t address, int32_t player) {
  if (!ValidAddress(address)) return;
  std::lock_guard<std::mutex> guard(tracksLock_);
  // -1 stands for all players.
  tracks_[size_t(address)].WavePlayerNr = std::clamp(player, -1, 3);
}
int32_t TWaveMixer::GetAddressPlayer(int32_t address) const {
  if (!ValidAddress(address)) return 0;
  std::lock_guard<std::mutex> guard(tracksLock_);
  return tracks_[size_t(address)].WavePlayerNr;
}
void TWaveMixer::SetAddressVolume(int32_t address, int32_t volume) {
  if (!ValidAddress(address)) return;
  std::lock_guard<std::mutex> guard(tracksLock_);
  tracks_[size_t(address)].Volume = std::clamp(volume, 0, 2048);
}
int32_t TWaveMixer::GetAddressVolume(int32_t address) const {
  if (!ValidAddress(address)) return 0;
  std::lock_guard<std::mutex> guard(tracksLock_);
  return tracks_[size_t(address)].Volume;
}
void TWaveMixer::SetAddressBalance(int32_t address, int32_t balance) {
  if (!ValidAddress(address)) return;
  std::lock_guard<std::mutex> guard(tracksLock_);
  tracks_[size_t(address)].Balance = std::clamp(balance, -100, 100);
}
int32_t TWaveMixer::GetAddressBalance(int32_t address) const {
  if (!ValidAddress(address)) return 0;
  std::lock_guard<std::mutex> guard(tracksLock_);
  return tracks_[size_t(address)].Balance;
}
void TWaveMixer::SetAddressMuted(int32_t address, bool muted) {
  if (!ValidAddress(address)) return;
  std::lock_guard<std::mutex> guard(tracksLock_);
  tracks_[size_t(address)].Muted = muted;
}
bool TWaveMixer::IsAddressMuted(int32_t address) const {
  // An invalid address reads as muted, not as audible.
  if (!ValidAddress(address)) return true;
  std::lock_guard<std::mutex> guard(tracksLock_);
  return tracks_[size_t(address)].Muted;
}
void TWaveMixer::SetAddressSelected(int32_t address, bool selected) {
  // The selection is a separate atomic per address, needs no tracksLock_ and is not saved with the
  // settings.
  if (ValidAddress(address)) selected_[size_t(address)].store(selected);
}
bool TWaveMixer::IsAddressSelected(int32_t address) const {
  return ValidAddress(address) && selected_[size_t(address)].load();
}

// The index goes through ClampPlayer instead of being refused, and devices below -1 become -1. The
// choice is stored even when the player does not exist, so saving keeps it.
void TWaveMixer::SetPlayerDevice(int32_t player, int32_t device) {
  player = ClampPlayer(player);
  device = std::max(-1, device);
  playerDevices_[size_t(player)] = device;
  if (players_[size_t(player)]) players_[size_t(player)]->SetDevice(device);
}

int32_t TWaveMixer::GetPlayerDevice(int32_t player) const { return playerDevices_[size_t(ClampPlayer(player))]; }

// The mixer keeps ownership. Null comes back for an index out of range and for a player that was
// not created.
TDirectSoundWavePlayer* TWaveMixer::GetWavePlayer(int32_t index) const {
  return index >= 0 && index < WaveMixerPlayerCount ? players_[size_t(index)].get() : nullptr;
}

// One track assigned to the player, or to all with -1, is enough, even if it is muted. It locks
// tracksLock_, which is not recursive, so it must not be called with that lock held.
bool TWaveMixer::IsPlayerUsed(int32_t player) const {
  if (player < 0 || player >= WaveMixerPlayerCount) return false;
  std::lock_guard<std::mutex> guard(tracksLock_);
  for (const TWaveTrackRec& t : tracks_)
    if (t.WavePlayerNr == -1 || t.WavePlayerNr == player) return true;
  return false;
}

void TWaveMixer::SetPlayersEnabled(bool enabled) {
  playersEnabled_ = enabled;
  for (auto& player : players_)
    if (player) player->SetEnabled(enabled);
}

// An unknown player gives 0, which cannot be told from the first player.
int32_t TWaveMixer::PlayerIndex(const TDirectSoundWavePlayer* player) const {
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (players_[size_t(p)].get() == player) return p;
  return 0;
}

// The lowest used player is the reference for the heard position and the look-ahead window; -1
// means that none is in use.
int32_t TWaveMixer::FirstUsedPlayer() const {
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (players_[size_t(p)] && IsPlayerUsed(p)) return p;
  return -1;
}

void TWaveMixer::ConfigurePlayer(int32_t player) {
  if (TDirectSoundWavePlayer* p = players_[size_t(ClampPlayer(player))].get())
    p->Configure(playerDevices_[size_t(ClampPlayer(player))], 2, sampleRate_.load());
}

// ---------------------------------------------------------------------------------------
// Transport and locate

void TWaveMixer::SetTransportState(uint8_t state) {
  // Recursive, because SetPosition holds it while calling here, and a stop calls SetPosition from
  // here.
  std::lock_guard<std::recursive_mutex> transport(transportLock_);
  // While this is set, GetClockPosition and GetPlayedPosition answer with the stored position
  // instead of asking players that are halfway through the change.
  inTransportChange_.store(true);
  const uint8_t current = transportState_.load();
  bool relocate = false;
  int64_t remembered = 0;
  // A stop relocates to where the clock stood, so that buffers, marks and level ring start afresh
  // from there. During a locate this is skipped, as SetPosition is about to set its own target.
  if (current != wpsStopped && state == wpsStopped && !locating_.load()) {
    std::lock_guard<std::mutex> clock(clockLock_);
    remembered = mixPosition_;
    relocate = true;
  }
  // Covers both a start and a resume. A pending delayed restart is dropped, as play begins now,
  // and the buffers are refilled from their start at the current rate.
  if (state == wpsPlaying && current != wpsPlaying) {
    const float rate = rate_.load();
    restartDueTick_.store(0);
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
      if (players_[size_t(p)] && IsPlayerUsed(p)) {
        players_[size_t(p)]->SetRate(rate);
        players_[size_t(p)]->RefillFromStart();
      }
  }
  bufferBytes_ = int64_t(blockNumber_) * blockSize_;
  // The longest mix time in the statistics counts from the latest transport call.
  longestMixMs_.store(0);

  const auto forUsed = [&](auto&& f) {
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
      if (players_[size_t(p)] && IsPlayerUsed(p)) f(*players_[size_t(p)], p);
  };
  // From stop, each used player is first brought to pause, and only when they all got there are
  // they started, so that they begin close together. One failure stops them all again, and
  // transportState_ stays at stopped.
  if (current == wpsStopped && (state == wpsPaused || state == wpsPlaying)) {
    bool failed = false;
    forUsed([&](TDirectSoundWavePlayer& player, int32_t p) {
      if (failed) return;
      ConfigurePlayer(p);
      player.SetState(wpsPaused);
      if (player.GetState() != wpsPaused) failed = true;
    });
    if (!failed && state == wpsPlaying) forUsed([](TDirectSoundWavePlayer& player, int32_t) { player.SetState(wpsPlaying); });
    if (failed) {
      forUsed([](TDirectSoundWavePlayer& player, int32_t) { player.SetState(wpsStopped); });
      WriteLogLine("A wave player could not be paused: the mixer stays stopped", true, kLogSource);
    } else {
      transportState_.store(state);
    }
  } else if (current != wpsStopped && state != current && state >= wpsStopped && state <= wpsPlaying) {
    forUsed([&](TDirectSoundWavePlayer& player, int32_t) { player.SetState(state); });
    if (current == wpsPlaying && state == wpsPaused) {
      // The clock runs up to a few milliseconds ahead of the output between its updates:
      // the pause stands where the output stopped, so play resumes with no gap.
      const int64_t heard = GetPlayerPosition();
      std::lock_guard<std::mutex> clock(clockLock_);
      mixPosition_ = heard;
    }
    transportState_.store(state);
  }
  inTransportChange_.store(false);
  // Runs after the flag is cleared. The nested call to stop finds the state already stopped and
  // does not relocate again.
  if (relocate) SetPosition(remembered);
}

// The order matters: stop the players, take mixLock_, move clock and marks together, then refill.
// The transport is left stopped; IdleTick brings it back once the delay has passed.
void TWaveMixer::SetPosition(int64_t time) {
  // A call that arrives during a locate is dropped, not queued.
  if (locating_.exchange(true)) return;  // not re-entrant
  // Clears the flag on each way out, the early return below included.
  struct TEnd {
    std::atomic<bool>& Flag;
    ~TEnd() { Flag.store(false); }
  } end{locating_};
  std::lock_guard<std::recursive_mutex> transport(transportLock_);
  time = std::clamp<int64_t>(time, 0, kMaxPosition);
  {
    std::lock_guard<std::mutex> clock(clockLock_);
    // Both must match: after playing from 0 to 5 s, a locate to 5 s still has work to do, because
    // the start position is 0.
    if (time == mixPosition_ && time == startPosition_) return;
  }
  // Stays raised until mixLock_ is held below, when no other thread is inside that lock.
  abort_.store(true);
  eventChanged_.notify_all();
  SetTransportState(wpsStopped);
  {
    std::lock_guard<std::mutex> mix(mixLock_);
    {
      std::lock_guard<std::mutex> events(eventLock_);
      // A look-ahead pass woken here blocks on mixLock_ in GetFirstUsedPlayerTime until the marks
      // below are set, so it reads the new position and not the old one.
      abort_.store(false);
      lookAheadDone_ = false;
      lookAheadWake_ = true;
    }
    eventChanged_.notify_all();
    {
      std::lock_guard<std::mutex> clock(clockLock_);
      mixPosition_ = time;
      startPosition_ = time;
    }
    // The right channel carries data only while a port of blocks 2 or 3 is on.
    IWaveMixerZLnkSide& side = ZLnkSide();
    lastBit_.Reset(time, side.GetPort(2) == 0 && side.GetPort(3) == 0);
    ResetLevelRing();
    const int32_t rate = sampleRate_.load();
    // Multiplied in 128 bits: the largest position times 48000 is about 4.4e20, beyond 64 bits. At
    // 44100 Hz a time of 15000000, or 1.5 s, gives frame 66150.
    locateFrame_.store(int64_t((__int128)time * rate / kUnits));
    // The marks are set for unused players too, so one that is assigned later starts from the same
    // place.
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) {
      playerMixTime_[size_t(p)] = double(time);
      playerMixFrame_[size_t(p)] = int64_t((__int128)time * rate / kUnits);
      if (players_[size_t(p)] && players_[size_t(p)]->HasBuffer()) {
        players_[size_t(p)]->RefillFromStart();
        players_[size_t(p)]->Wake();
      }
    }
  }
  // Each further locate moves the tick on, so a quick row of them restarts the transport once,
  // after the last. Zero means nothing is pending, hence a due tick of 0 becomes 1.
  uint32_t due = Tick() + RestartDelayMs;
  restartDueTick_.store(due == 0 ? 1 : due);
}

// The peaks, indices and counters go back to 0 together, since GetPeakLevels derives its entry
// from frames counted since the locate. SetPosition calls it with mixLock_ held.
void TWaveMixer::ResetLevelRing() {
  for (auto& v : levelL_) v.store(0, std::memory_order_relaxed);
  for (auto& v : levelR_) v.store(0, std::memory_order_relaxed);
  levelWrite_.store(0);
  levelRead_ = 0;
  levelFrameCounter_ = 0;
  runningPeakL_ = 0;
  runningPeakR_ = 0;
  levelFramesWritten_ = 0;
}

int64_t TWaveMixer::GetPosition() {
  std::lock_guard<std::mutex> clock(clockLock_);
  return mixPosition_;
}

// Truncates, so a round trip can lose a frame: at 44100 Hz one frame is 226 units, and 226 units
// are 0 frames.
int64_t TWaveMixer::RefTimeToSamples(int64_t time) const {
  return int64_t((__int128)time * sampleRate_.load() / kUnits);
}
int64_t TWaveMixer::SamplesToRefTime(int64_t frames) const {
  return int64_t((__int128)frames * kUnits / sampleRate_.load());
}
// Keeps the fraction that SamplesToRefTime drops: one frame at 44100 Hz is about 226.757 units.
double TWaveMixer::SamplesToDuration(int64_t frames) const {
  return double(frames) * double(kUnits) / double(sampleRate_.load());
}

// Adds the played frames to the start position, or subtracts them in reverse: from 2 s, 44100
// frames at 44100 Hz give 3 s or 1 s. It takes clockLock_ itself, so it must be called without
// that lock.
int64_t TWaveMixer::GetPlayerPosition() {
  int64_t start;
  {
    std::lock_guard<std::mutex> clock(clockLock_);
    start = startPosition_;
  }
  const int32_t first = FirstUsedPlayer();
  if (first < 0) return start;
  const int64_t played = SamplesToRefTime(players_[size_t(first)]->PlayedFrames());
  return forward_.load() ? start + played : start - played;
}

// Not a passive getter: while playing, each call stores its result in mixPosition_ and may push
// the clock on. GetPlayedPosition reads without moving it.
int64_t TWaveMixer::GetClockPosition() {
  if (transportState_.load() != wpsPlaying || inTransportChange_.load()) return GetPosition();
  int64_t result = GetPlayerPosition();
  const int32_t first = FirstUsedPlayer();
  const float rate = rate_.load();
  std::lock_guard<std::mutex> clock(clockLock_);
  // Between two updates of the played frames the clock moves 0.9 ms per call, so that it
  // never stands still nor steps back while playing forward.
  if (result <= mixPosition_ && first >= 0 && players_[size_t(first)]->GetState() == wpsPlaying && rate > 0)
    result = mixPosition_ + int64_t(double(rate) * 9000.0);
  mixPosition_ = result;
  return result;
}

int64_t TWaveMixer::GetPlayedPosition() {
  if (transportState_.load() != wpsPlaying || inTransportChange_.load()) return GetPosition();
  return GetPlayerPosition();
}

// Tells how far the mix has got, not what is heard; 0 when no player is used.
int64_t TWaveMixer::GetFirstUsedPlayerTime() {
  const int32_t first = FirstUsedPlayer();
  if (first < 0) return 0;
  std::lock_guard<std::mutex> mix(mixLock_);
  return int64_t(playerMixTime_[size_t(first)]);
}

// Time and frame are read under one lock, so they describe the same point of the mix.
TWaveMixer::TPlayerMixMark TWaveMixer::GetPlayerMixMark(int32_t player) {
  std::lock_guard<std::mutex> mix(mixLock_);
  const size_t p = size_t(ClampPlayer(player));
  return {playerMixTime_[p], playerMixFrame_[p]};
}

void TWaveMixer::SetPlayerMixMark(int32_t player, const TPlayerMixMark& mark) {
  std::lock_guard<std::mutex> mix(mixLock_);
  const size_t p = size_t(ClampPlayer(player));
  playerMixTime_[p] = mark.Time;
  playerMixFrame_[p] = mark.Frame;
}

// Must be called regularly: it performs the delayed restart after a locate, the delayed refill in
// pause, and the correction of drift between the players.
void TWaveMixer::IdleTick(uint32_t nowMs) {
  const uint32_t due = restartDueTick_.load();
  // The signed difference survives the wrap of the 32-bit counter: with due at 5 and now at
  // 4294967290 it is -11, not yet due.
  if (due != 0 && int32_t(nowMs - due) >= 0) {
    // Cleared first, because the transport change may relocate and arm it anew.
    restartDueTick_.store(0);
    if (engineState_) {
      SetTransportState(engineState_());
    } else if (const TGlobalMediaManager* engine = GlobalMediaManager.load()) {
      // An engine running on its timer clock keeps the mixer stopped.
      SetTransportState(engine->UsesTimerClock() ? uint8_t(wpsStopped) : engine->TransportState());
    }
  }
  const uint32_t refresh = pausedRefreshDueTick_.load();
  if (refresh != 0 && int32_t(nowMs - refresh) >= 0) {
    pausedRefreshDueTick_.store(0);
    // Pause again: each used player pre-fills its buffer afresh from the mix position.
    std::lock_guard<std::recursive_mutex> transport(transportLock_);
    // The state may have changed since the request; the refill is only for a mixer still in pause.
    if (transportState_.load() == wpsPaused)
      for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
        if (players_[size_t(p)] && IsPlayerUsed(p)) {
          players_[size_t(p)]->RefillFromStart();
          players_[size_t(p)]->Wake();
        }
  }
  if (transportState_.load() != wpsPlaying) return;
  // Searched among the first three only: the last player has no later one to compare with.
  int32_t reference = -1;
  for (int32_t p = 0; p < 3 && reference < 0; ++p)
    if (players_[size_t(p)] && IsPlayerUsed(p)) reference = p;
  if (reference < 0) return;
  TDirectSoundWavePlayer& ref = *players_[size_t(reference)];
  const float rate = rate_.load();
  for (int32_t p = reference + 1; p < WaveMixerPlayerCount; ++p) {
    TDirectSoundWavePlayer* player = players_[size_t(p)].get();
    if (!player || !IsPlayerUsed(p) || !player->HasBuffer() || player->GetState() != wpsPlaying) continue;
    // Positive when this player has played more frames than the reference.
    const int64_t drift = player->PlayedFrames() - ref.PlayedFrames();
    const int64_t previous = drift_[size_t(p)];
    const int64_t distance = drift < 0 ? -drift : drift;
    // The correction grows with the distance: 0.5 % up to 1000 frames, 1 % up to 20000, then 10 %.
    // At 44100 Hz, 0.5 % works off roughly 220 frames per second.
    const double factor = distance <= 1000 ? 1.005 : (distance <= 20000 ? 1.01 : 1.1);
    // Corrects only a lead or lag that already had the same sign on the previous tick, so a single
    // jump in the played frames is let pass. Within 100 frames, about 2.3 ms at 44100 Hz, the
    // player returns to the reference's rate.
    if (previous > 0 && drift > 100)
      player->SetRate(float(rate / factor));
    else if (previous < 0 && drift < -100)
      player->SetRate(float(rate * factor));
    else
      player->SetRate(ref.GetRate());
    drift_[size_t(p)] = drift;
  }
}

// Repeated requests push the tick back, so a run of changes costs one refill, done by IdleTick.
void TWaveMixer::RequestPausedRefresh() {
  const uint32_t due = Tick() + RestartDelayMs;
  pausedRefreshDueTick_.store(due == 0 ? 1 : due);
}

// The flag is set under eventLock_, so a thread about to wait sees it even if the notification
// comes first.
void TWaveMixer::TriggerLookAhead() {
  {
    std::lock_guard<std::mutex> events(eventLock_);
    lookAheadWake_ = true;
  }
  eventChanged_.notify_all();
}

// Each pass finds the store, prepares the readers of the window and releases unused ones, then
// reports itself done. Without a wake the next pass follows after kLookAheadWaitMs.
void TWaveMixer::LookAheadLoop() {
  while (!shuttingDown_.load()) {
    {
      std::unique_lock<std::mutex> events(eventLock_);
      eventChanged_.wait_for(events, std::chrono::milliseconds(kLookAheadWaitMs),
                             [&] { return lookAheadWake_ || shuttingDown_.load(); });
    }
    if (shuttingDown_.load()) break;
    try {
      // The same tick goes to PrepareReaders and ReleaseUnused, so the release can be matched to
      // this pass.
      const uint32_t passTick = Tick();
      IWaveMixerLoadObjectWalk* walk = loadObjectWalk_.load();
      bool walked = false;
      // Under the show-wide access the store is found and walked in one step: a project
      // closing on the user-interface thread frees its store only under the exclusive one.
      TEngineAccess show(false);
      TCommandListmanager* store = walk && show ? ActiveStore() : nullptr;
      if (store) {
        // Without the access the pass does nothing, and releases no readers either, as walked
        // stays false.
        TCommandStoreAccess access(store, false, kLookAheadLockMs);
        if (access) {
          // Takes mixLock_ while the show and store accesses are held, so a thread holding
          // mixLock_ must not wait for the exclusive one.
          const int64_t at = GetFirstUsedPlayerTime();
          walk->PrepareReaders(*store, at - kLookBehind, at + kLookAhead, passTick);
          walked = true;
        }
      }
      show.Release();
      // Outside the show-wide lock: freeing a reader joins its thread.
      if (walked)
        if (TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager()) readers->ReleaseUnused(passTick);
    } catch (const std::exception& e) {
      // An exception leaving the thread function would end the program; here it costs one pass.
      WriteLogLine(std::string("Look-ahead pass failed: ") + e.what(), true, kLogSource);
    }
    {
      std::lock_guard<std::mutex> events(eventLock_);
      // Set after a skipped or failed pass too, so a wait for this flag does not hang on a missing
      // store.
      lookAheadDone_ = true;
      lookAheadWake_ = false;
    }
    eventChanged_.notify_all();
  }
  std::lock_guard<std::mutex> events(eventLock_);
  // Set once more on the way out, because the break above skips the end of the pass.
  lookAheadDone_ = true;
  eventChanged_.notify_all();
}

// ---------------------------------------------------------------------------------------
// Levels and statistics

void TWaveMixer::GetPeakLevels(int32_t& left, int32_t& right) {
  // Returns the highest peaks the player has passed since the last call, and zeros unless playing.
  left = 0;
  right = 0;
  if (transportState_.load() != wpsPlaying) return;
  TDirectSoundWavePlayer* player = players_[size_t(levelPlayer_)].get();
  int64_t played = player ? player->PlayedFrames() : 0;
  {
    // Counted from the locate, as the mix writes the ring: a resume starts its player's
    // frames again from 0 at the position heard.
    int64_t start;
    {
      std::lock_guard<std::mutex> clock(clockLock_);
      start = startPosition_;
    }
    // After a locate to 0 and a resume at 5 s, 220500 frames are added at 44100 Hz. The absolute
    // value serves reverse play, where the start lies before the locate.
    played += std::llabs(RefTimeToSamples(start) - locateFrame_.load());
  }
  // With 2205 frames per entry, 44100 played frames lead to entry 21, wrapped at the ring's size.
  const int32_t target = int32_t((played / std::max(1, framesPerLevelEntry_) + 1) % WaveMixerLevelEntries);
  // The index is loaded with acquire ahead of the relaxed entries. The distance below is taken
  // forward around the ring: a target 5 entries behind shows up as the ring size minus 5, more
  // than half, and counts as a move back.
  const int32_t written = levelWrite_.load(std::memory_order_acquire);
  // A stretch mixed again moved the ring back: read on from where the player now is.
  if ((target - levelRead_ + WaveMixerLevelEntries) % WaveMixerLevelEntries > WaveMixerLevelEntries / 2)
    levelRead_ = target;
  // The current entry is read again, so calls faster than one entry still get a level.
  left = levelL_[size_t(levelRead_)].load(std::memory_order_relaxed);
  right = levelR_[size_t(levelRead_)].load(std::memory_order_relaxed);
  // Up to the entry the player has played, never past what the mix wrote.
  while (levelRead_ != target && levelRead_ != written) {
    levelRead_ = (levelRead_ + 1) % WaveMixerLevelEntries;
    left = std::max(left, levelL_[size_t(levelRead_)].load(std::memory_order_relaxed));
    right = std::max(right, levelR_[size_t(levelRead_)].load(std::memory_order_relaxed));
  }
}

// Errors are summed over the used players, while the bytes ahead are the smallest among them, as
// the player nearest to running dry matters.
std::string TWaveMixer::GetStatisticsText() {
  int32_t errors = 0;
  int64_t ahead = INT64_MAX;
  int64_t minAhead = INT64_MAX;
  std::string text;
  int32_t first = -1;
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) {
    TDirectSoundWavePlayer* player = players_[size_t(p)].get();
    if (!player || !IsPlayerUsed(p)) continue;
    if (first < 0) first = p;
    errors += player->UnderrunCount();
    ahead = std::min(ahead, player->BytesAhead());
    minAhead = std::min(minAhead, player->MinBytesAheadSinceTransport());
  }
  // The start value is left over only when no player is used, and shows as 0.
  if (ahead == INT64_MAX) ahead = 0;
  if (minAhead == INT64_MAX) minAhead = 0;
  char line[256];
  std::snprintf(line, sizeof line, "Errors: %d, Bytes: %s/%s, Mix-time: %d/%d/%d ms", errors, GroupedNumber(ahead).c_str(),
                GroupedNumber(minAhead).c_str(), lastMixMs_.load(), longestMixMs_.load(), blockSizeMS_);
  text = line;
  if (first >= 0 && first != 3) {
    for (int32_t p = first + 1; p < WaveMixerPlayerCount; ++p) {
      if (!players_[size_t(p)] || !IsPlayerUsed(p)) continue;
      // The drift is frames: in milliseconds it is frames x 1000 / rate.
      char diff[96];
      // Players appear as letters, A for index 0: a drift of 441 frames at 44100 Hz between the
      // first two reads A-B-diff: 10.000ms.
      std::snprintf(diff, sizeof diff, "  %c-%c-diff: %.3fms ", char('A' + first), char('A' + p),
                    double(drift_[size_t(p)]) * 1000.0 / double(sampleRate_.load()));
      text += diff;
    }
  }
  return text;
}
