// Audio CDs for the media control player through libcdio; the door by MMC commands.
#include <cdio/cdio.h>
#include <cdio/mmc.h>
#include <cdio/mmc_hl_cmds.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/MciPlayer.h"

namespace platform {

namespace {

// A frame here is one left and right pair of 16-bit samples, 4 bytes, so a raw sector of 2352
// bytes holds 588 of them.
constexpr int64_t kFramesPerSector = CDIO_CD_FRAMESIZE_RAW / 4;  // 588
constexpr int32_t kSectorsPerRead = 8;

// Owns the cdio handle and closes it when destroyed. Positions are counted in frames from sector 0
// of the disc, not from the start of a track.
class TCDAudioMciSource final : public IMciSource {
 public:
  explicit TCDAudioMciSource(CdIo_t* cd) : cd_(cd) {
    const track_t first = cdio_get_first_track_num(cd_);
    const track_t count = cdio_get_num_tracks(cd_);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK)
      for (track_t t = first; t < first + count; ++t) {
        const lsn_t lsn = cdio_get_track_lsn(cd_, t);
        if (lsn != CDIO_INVALID_LSN) starts_.push_back(int64_t(lsn));
      }
    const lsn_t end = cdio_get_disc_last_lsn(cd_);
    // An unknown end becomes 0, which Valid refuses.
    endSector_ = end == CDIO_INVALID_LSN ? 0 : int64_t(end);
  }
  ~TCDAudioMciSource() override { cdio_destroy(cd_); }
  bool Valid() const { return !starts_.empty() && endSector_ > starts_.front(); }

  // 75 sectors make a second: an end at sector 4500 gives 60000 ms.
  int64_t LengthMs() override { return endSector_ * 1000 / CDIO_CD_FRAMES_PER_SEC; }
  std::vector<int64_t> TrackStartsMs() override {
    std::vector<int64_t> ms;
    for (int64_t lsn : starts_) ms.push_back(lsn * 1000 / CDIO_CD_FRAMES_PER_SEC);
    return ms;
  }
  bool Seek(int64_t frame) override {
    // The end itself is a legal position; Read then returns 0.
    at_ = std::clamp<int64_t>(frame, 0, endSector_ * kFramesPerSector);
    return true;
  }
  // Sectors are read whole and the unwanted head is skipped. At frame 600 the sector is 1 and skip
  // is 12, so one pass yields at most 8 * 588 - 12 = 4692 frames. A result below count means the
  // end of the disc or a failed read.
  int32_t Read(int16_t* frames, int32_t count) override {
    int32_t done = 0;
    while (done < count) {
      const int64_t sector = at_ / kFramesPerSector;
      if (sector >= endSector_) break;
      const int32_t sectors = int32_t(std::min<int64_t>(kSectorsPerRead, endSector_ - sector));
      // On failure at_ stays at the first frame not delivered, so a later call tries the same
      // sector again.
      if (cdio_read_audio_sectors(cd_, raw_.data(), lsn_t(sector), uint32_t(sectors)) != DRIVER_OP_SUCCESS) break;
      const int64_t skip = at_ % kFramesPerSector;
      const int64_t n = std::min<int64_t>(sectors * kFramesPerSector - skip, count - done);
      std::memcpy(frames + 2 * done, raw_.data() + skip * 4, size_t(n) * 4);
      done += int32_t(n);
      at_ += n;
    }
    return done;
  }
  // An image's driver answers no MMC command: its door stays closed.
  bool TrayOpen() override { return mmc_get_tray_status(cd_) == 1; }
  bool SetTray(bool open) override {
    return (open ? mmc_eject_media(cd_) : mmc_close_tray(cd_)) == DRIVER_OP_SUCCESS;
  }

 private:
  std::vector<uint8_t> raw_ = std::vector<uint8_t>(size_t(CDIO_CD_FRAMESIZE_RAW) * kSectorsPerRead);  // one read's sectors
  CdIo_t* cd_;
  std::vector<int64_t> starts_;  // in sectors
  int64_t endSector_ = 0;
  int64_t at_ = 0;
};

// A name that is nothing but the extension does not count.
bool IsCueSheet(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".cue") == 0;
}

}  // namespace

std::unique_ptr<IMciSource> OpenCDAudioMciSource(const std::string& name) {
  if (name.empty()) return nullptr;
  CdIo_t* cd = IsCueSheet(name) ? cdio_open_cue(name.c_str()) : cdio_open(name.c_str(), DRIVER_DEVICE);
  if (!cd) return nullptr;
  auto source = std::make_unique<TCDAudioMciSource>(cd);
  // The source already owns the handle, so dropping it here closes the disc too.
  if (!source->Valid()) return nullptr;
  return source;
}

std::vector<std::string> CDAudioDrives() {
  std::vector<std::string> drives;
  char** list = cdio_get_devices(DRIVER_DEVICE);
  // The list ends with a null pointer; without a list the result stays empty.
  for (char** d = list; d && *d; ++d) drives.emplace_back(*d);
  if (list) cdio_free_device_list(list);
  return drives;
}

void RegisterCDAudioMciSource() {
  RegisterMciSource(TMciDeviceType::CDAudio, &OpenCDAudioMciSource);
  RegisterMciDrives(&CDAudioDrives);
}

}  // namespace platform
