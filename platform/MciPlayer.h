#pragma once
// A media control player as the media player window drives it: a device type (an audio
// CD or a file whose type the sources decide), open and close, a mode, positions in
// milliseconds, tracks, and the door of a CD drive. What plays is decoded by a source
// that another subsystem registers for the device type; the PCM goes to sound output 0
// of platform/WaveAudio.h.
//
// Threads: the owner calls from one thread; a feeder thread refills the output's blocks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class TWaveOut;
struct TWaveHeader;
class TWaveBlockQueue;

enum class TMciDeviceType { AutoSelect, CDAudio };
enum class TMciMode { NotReady, Stopped, Playing, Paused, Open };

// Decoded sound of one medium: 16-bit stereo at 44100 Hz.
class IMciSource {
 public:
  static constexpr int32_t SampleRate = 44100;
  virtual ~IMciSource() = default;
  virtual int64_t LengthMs() = 0;
  // Start of each track in milliseconds (one track for a file).
  virtual std::vector<int64_t> TrackStartsMs() = 0;
  // The next Read starts at that frame.
  virtual bool Seek(int64_t frame) = 0;
  // Frames read (0 at the end).
  virtual int32_t Read(int16_t* frames, int32_t count) = 0;
  // A drive's door; a file has none.
  virtual bool TrayOpen() { return false; }
  virtual bool SetTray(bool /*open*/) { return false; }
};

using TMciSourceOpener = std::function<std::unique_ptr<IMciSource>(const std::string& name)>;
// An opener that tells why it opened nothing.
using TMciSourceOpenerWithWhy =
    std::function<std::unique_ptr<IMciSource>(const std::string& name, std::string& why)>;
// The source that opens media of that type (the last registration holds).
void RegisterMciSource(TMciDeviceType type, TMciSourceOpener opener);
void RegisterMciSource(TMciDeviceType type, TMciSourceOpenerWithWhy opener);
bool HasMciSource(TMciDeviceType type);
// The drives a CD source reads (their names open the source).
void RegisterMciDrives(std::function<std::vector<std::string>()> lister);
std::vector<std::string> MciDrives();

// Audio CDs through libcdio: a drive's device name, or a CUE sheet's path for its image.
// Null when no disc with tracks is there.
std::unique_ptr<IMciSource> OpenCDAudioMciSource(const std::string& name);
// The machine's CD drives.
std::vector<std::string> CDAudioDrives();
// Makes it the player's source of audio CDs, and its drives the drive list.
void RegisterCDAudioMciSource();

class TMciPlayer {
 public:
  static constexpr int32_t BlockFrames = 4410;  // 100 ms
  static constexpr int32_t BlockCount = 4;
  TMciPlayer();
  ~TMciPlayer();
  TMciPlayer(const TMciPlayer&) = delete;
  TMciPlayer& operator=(const TMciPlayer&) = delete;

  TMciDeviceType DeviceType = TMciDeviceType::AutoSelect;
  std::string FileName;

  // False when no source opens the file; `why` then says why, when the source tells.
  bool Open();
  bool Open(std::string& why);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }
  TMciMode Mode();
  int64_t Length();
  int64_t Position();
  int32_t Tracks();
  int64_t TrackPosition(int32_t track);  // 1-based
  void Play();
  void Pause();
  void Stop();
  void Seek(int64_t ms);
  void Eject();
  void CloseDoor();

 private:
  void Feed();
  bool FillBlock(TWaveHeader& header);
  static void OnBlock(TWaveOut*, uint32_t message, uintptr_t instance, TWaveHeader* header);
  int64_t PlayedFrames();
  void HaltOutput();

  std::unique_ptr<IMciSource> source_;
  std::vector<int64_t> tracks_;
  std::mutex lock_;  // source, output and positions between the owner and the feeder
  TWaveOut* out_ = nullptr;
  std::vector<std::unique_ptr<TWaveHeader>> headers_;
  std::vector<std::vector<int16_t>> data_;
  std::vector<bool> queued_;  // the block is with the output
  std::unique_ptr<TWaveBlockQueue> returned_;
  std::thread feeder_;
  std::atomic<bool> quit_{false};
  TMciMode mode_ = TMciMode::NotReady;
  int64_t baseFrame_ = 0;       // where the output's count started
  uint32_t outputStart_ = 0;    // the output's count then
  int32_t pending_ = 0;         // blocks with the output
  bool sourceEnded_ = false;
};

}  // namespace platform
