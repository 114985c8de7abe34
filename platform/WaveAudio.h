#pragma once
// The waveform audio calls of the wave editor's player and recorder: devices with their
// capability records, opened with a format (or only asked whether they take it), blocks
// handed over and returned with a done flag, pause, restart, loops, reset and the
// position in samples.
//
// Outputs are the sound devices the wave players play on (one set for both: a device
// both use mixes them, as a card does); inputs the sound inputs. Device -1 is the default
// device, which takes any rate from 1 to 100,000 and converts where the device itself
// refuses it; a numbered device takes the formats it takes itself.
//
// Threads: any thread may call; a returned block is reported through the callback on
// the device's thread (or, for a reset, on the calling thread) with no lock of the
// caller's held; the callback must only count and hand the block on.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TSoundDevice;
class TSoundInputDevice;

inline constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// Results.
inline constexpr uint32_t MMSYSERR_NOERROR = 0;
inline constexpr uint32_t MMSYSERR_ERROR = 1;
inline constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
inline constexpr uint32_t MMSYSERR_ALLOCATED = 4;
inline constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
inline constexpr uint32_t MMSYSERR_NODRIVER = 6;
inline constexpr uint32_t MMSYSERR_NOMEM = 7;
inline constexpr uint32_t MMSYSERR_INVALPARAM = 11;
inline constexpr uint32_t WAVERR_BADFORMAT = 32;
inline constexpr uint32_t WAVERR_STILLPLAYING = 33;
inline constexpr uint32_t WAVERR_UNPREPARED = 34;

// Open flags.
inline constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;
inline constexpr uint32_t CALLBACK_FUNCTION = 0x00030000;

// Block flags.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// Callback messages.
inline constexpr uint32_t WOM_OPEN = 0x3BB;
inline constexpr uint32_t WOM_CLOSE = 0x3BC;
inline constexpr uint32_t WOM_DONE = 0x3BD;
inline constexpr uint32_t WIM_OPEN = 0x3BE;
inline constexpr uint32_t WIM_CLOSE = 0x3BF;
inline constexpr uint32_t WIM_DATA = 0x3C0;

// The 16-bit formats of the capability records: 11025, 22050 and 44100 Hz, mono and stereo.
inline constexpr uint32_t WAVE_FORMAT_1M16 = 0x0004;
inline constexpr uint32_t WAVE_FORMAT_1S16 = 0x0008;
inline constexpr uint32_t WAVE_FORMAT_2M16 = 0x0040;
inline constexpr uint32_t WAVE_FORMAT_2S16 = 0x0080;
inline constexpr uint32_t WAVE_FORMAT_4M16 = 0x0400;
inline constexpr uint32_t WAVE_FORMAT_4S16 = 0x0800;

// Support flags of an output.
inline constexpr uint32_t WAVECAPS_PITCH = 0x01;
inline constexpr uint32_t WAVECAPS_PLAYBACKRATE = 0x02;
inline constexpr uint32_t WAVECAPS_VOLUME = 0x04;
inline constexpr uint32_t WAVECAPS_LRVOLUME = 0x08;
inline constexpr uint32_t WAVECAPS_SYNC = 0x10;
inline constexpr uint32_t WAVECAPS_SAMPLEACCURATE = 0x20;

struct TWaveFormat {
  uint16_t FormatTag = 1;  // PCM
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
};

struct TWaveHeader {
  char* Data = nullptr;
  uint32_t BufferLength = 0;
  uint32_t BytesRecorded = 0;
  uintptr_t User = 0;
  std::atomic<uint32_t> Flags{0};  // read by the owner while the device sets it
  uint32_t Loops = 0;
  // The device's own bookkeeping.
  int64_t DeviceStart = -1;
  int64_t DeviceEnd = -1;
  uint32_t DeviceOffset = 0;
  uint32_t DeviceLoopsLeft = 0;
};

struct TWaveCaps {
  uint16_t Mid = 0;
  uint16_t Pid = 0;
  uint32_t DriverVersion = 0;
  std::string ProductName;
  uint32_t Formats = 0;
  uint16_t Channels = 0;
  uint32_t Support = 0;  // outputs only
};

class TWaveOut;
class TWaveIn;

using TWaveOutCallback = void (*)(TWaveOut* handle, uint32_t message, uintptr_t instance, TWaveHeader* header);
using TWaveInCallback = void (*)(TWaveIn* handle, uint32_t message, uintptr_t instance, TWaveHeader* header);

// The devices the calls use, in their numbering (the sound manager's lists). Handles open
// on a device that leaves the table keep it until closed: the owner clears the table
// before it frees its devices, and frees them only once no handle is open.
void SetWaveDevices(std::vector<TSoundDevice*> outputs, std::vector<TSoundInputDevice*> inputs);
// Empties the table when it still holds these outputs (another owner may have set it since).
void ClearWaveDevices(const std::vector<TSoundDevice*>& outputs);
// Handles open on that output (the sound manager keeps it open while there are).
int32_t WaveOutHandlesOn(const TSoundDevice* device);
int32_t WaveHandlesOpen();

uint32_t WaveOutGetNumDevs();
uint32_t WaveOutGetDevCaps(uint32_t device, TWaveCaps& caps);
uint32_t WaveOutOpen(TWaveOut** handle, uint32_t device, const TWaveFormat& format, TWaveOutCallback callback,
                     uintptr_t instance, uint32_t flags);
uint32_t WaveOutClose(TWaveOut* handle);
uint32_t WaveOutPrepareHeader(TWaveOut* handle, TWaveHeader* header);
uint32_t WaveOutUnprepareHeader(TWaveOut* handle, TWaveHeader* header);
uint32_t WaveOutWrite(TWaveOut* handle, TWaveHeader* header);
uint32_t WaveOutPause(TWaveOut* handle);
uint32_t WaveOutRestart(TWaveOut* handle);
uint32_t WaveOutReset(TWaveOut* handle);
uint32_t WaveOutBreakLoop(TWaveOut* handle);
uint32_t WaveOutGetPosition(TWaveOut* handle, uint32_t& samples);
std::string WaveOutGetErrorText(uint32_t error);
// True once every open output has taken in what its device played (tests step the
// devices' clock and wait for this between steps).
bool WaveOutputsSettled();

uint32_t WaveInGetNumDevs();
uint32_t WaveInGetDevCaps(uint32_t device, TWaveCaps& caps);
uint32_t WaveInOpen(TWaveIn** handle, uint32_t device, const TWaveFormat& format, TWaveInCallback callback,
                    uintptr_t instance, uint32_t flags);
uint32_t WaveInClose(TWaveIn* handle);
uint32_t WaveInPrepareHeader(TWaveIn* handle, TWaveHeader* header);
uint32_t WaveInUnprepareHeader(TWaveIn* handle, TWaveHeader* header);
uint32_t WaveInAddBuffer(TWaveIn* handle, TWaveHeader* header);
uint32_t WaveInStart(TWaveIn* handle);
uint32_t WaveInStop(TWaveIn* handle);
uint32_t WaveInReset(TWaveIn* handle);
uint32_t WaveInGetPosition(TWaveIn* handle, uint32_t& samples);
std::string WaveInGetErrorText(uint32_t error);

// A bounded lock-free queue of returned blocks between a device callback and a data
// thread: Push never blocks or allocates; Pop waits (futex) until an entry or a wake.
class TWaveBlockQueue {
 public:
  struct TEntry {
    TWaveHeader* Header = nullptr;
    void* Owner = nullptr;
  };
  static constexpr uint32_t Capacity = 256;
  TWaveBlockQueue();
  // False when full (the entry is dropped).
  bool Push(TEntry entry);
  // Waits for an entry; false when woken with none (Wake) .
  bool Pop(TEntry& entry);
  bool TryPop(TEntry& entry);
  void Wake();
  bool Empty() const;

 private:
  struct TCell {
    std::atomic<uint32_t> Sequence;
    TEntry Entry;
  };
  TCell cells_[Capacity];
  std::atomic<uint32_t> head_{0};
  std::atomic<uint32_t> tail_{0};
  std::atomic<uint32_t> signal_{0};
};

}  // namespace platform
