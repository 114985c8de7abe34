// The load-object command's side of a dropped file: the drop-action menu and what each
// choice does, and the texture sizes that follow a dropped video.
#include <algorithm>
#include <atomic>

#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"

namespace {

// Shared by all load-object commands of the process. Null until a chooser is set; DropFile then
// shows no menu and leaves dropAction_ at 0, which applies nothing.
std::atomic<TLumaGRIDObjectLoadObjectCommand::TDropMenuChooser> gDropChooser{nullptr};
std::atomic<int32_t> gMaxTextureWidth{8192}, gMaxTextureHeight{8192};

// The smallest power of two of at least 4 that holds size, within limit.
int64_t FittingTextureSize(int64_t size, int64_t limit) {
  // Doubling stops at 2^30 even when size is larger, so the loop ends for every input.
  int64_t f = 4;
  while (f < size && f < (int64_t(1) << 30)) f *= 2;
  // A size of 1920 gives 2048, or 1024 under a limit of 1024. Limits below 4, zero and negative
  // ones included, count as 4.
  return std::min(f, std::max<int64_t>(limit, 4));
}

// The smallest n with 2^n >= size: 2048 gives 11, and sizes of 1 or less give 0.
int32_t Exponent(int64_t size) {
  int32_t n = 0;
  while ((int64_t(1) << n) < size) ++n;
  return n;
}

}  // namespace

void TLumaGRIDObjectLoadObjectCommand::SetDropMenuChooser(TDropMenuChooser chooser) { gDropChooser.store(chooser); }

TLumaGRIDObjectLoadObjectCommand::TDropMenuChooser TLumaGRIDObjectLoadObjectCommand::DropMenuChooser() {
  return gDropChooser.load();
}

int32_t TLumaGRIDObjectLoadObjectCommand::MaxTextureWidth() { return gMaxTextureWidth.load(); }

// Stores the limits and nothing more. Slots keep their sizes until AdaptTextureSizesToMedia next
// runs.
void TLumaGRIDObjectLoadObjectCommand::SetMaxTextureSize(int32_t width, int32_t height) {
  gMaxTextureWidth.store(width);
  gMaxTextureHeight.store(height);
}

// The position of an entry, counted from 1, is the choice ApplyDropAction decodes, so the order
// here and the arithmetic there must change together. For pictures, odd entries replace a slot's
// image, even ones its alpha image, and the seventh is the Z-image.
std::vector<std::string> TLumaGRIDObjectLoadObjectCommand::DropFileMenuItems(const std::string& fileName) const {
  if (IsVideoFileOrURL(fileName)) return {"Play video on image", "Play video on mask1", "Play video on mask2"};
  if (!IsImageFile(fileName)) return {};
  auto name = [](const std::string& file) { return ExtractFileNameOrURL(file); };
  return {"Replace image " + name(GetImageFileName(0)),
          " -   ...image alpha-image " + name(GetAlphaFileName(0)),
          "Replace mask1 " + name(GetImageFileName(1)),
          " -   ...mask1 alpha-image " + name(GetAlphaFileName(1)),
          "Replace mask2 " + name(GetImageFileName(2)),
          " -   ...mask2 alpha-image " + name(GetAlphaFileName(2)),
          "Replace Z-image " + name(zImageFile_)};
}

void TLumaGRIDObjectLoadObjectCommand::DropFile(const std::string& fileName) {
  const std::vector<std::string> items = DropFileMenuItems(fileName);
  dropAction_ = 0;
  if (items.empty()) return;
  // The pointer is loaded once, so the test and the call use the same chooser even if another
  // thread swaps it.
  if (TDropMenuChooser chooser = gDropChooser.load()) DropActionMenuClick(chooser(items));
  ApplyDropAction(fileName, dropAction_);
}

void TLumaGRIDObjectLoadObjectCommand::ApplyDropAction(const std::string& fileName, int32_t choice) {
  if (choice <= 0) return;
  if (IsVideoFileOrURL(fileName)) {
    if (choice > ImageSlotCount || !media_) return;
    // Taken before the source and texture sizes change, because AdaptTextureSizesToMedia steers
    // the sub-quads back towards this count.
    const int32_t estimate = EstimateVertexCount();
    media_->SetSourceType(0);
    media_->SetSourceName(fileName);
    SetImageFileName(choice - 1, "");
    SetVideoPlayback(choice - 1, true);
    SetStreamVideo(true);
    SetStreamAudio(true);
    AdaptTextureSizesToMedia(true, estimate);
  } else if (IsImageFile(fileName)) {
    if (choice > 2 * ImageSlotCount + 1) return;
    if (choice == 2 * ImageSlotCount + 1) {
      SetZImageFile(fileName);
    } else {
      // Choices 1 and 2 give slot 0, 3 and 4 slot 1, 5 and 6 slot 2.
      const int32_t slot = (choice - 1) / 2;
      if (choice % 2 == 0) {
        SetAlphaFileName(slot, fileName);
      } else {
        const int32_t estimate = slot == 0 ? EstimateVertexCount() : 0;
        SetImageFileName(slot, fileName);
        // A picture in place of a video: the video stops there, and its sound with it.
        if (GetVideoPlayback(slot)) {
          SetVideoPlayback(slot, false);
          SetStreamAudio(false);
        }
        if (slot == 0) AdaptTextureSizesToMedia(true, estimate);
      }
    }
    // The video stream stays on while at least one slot still plays it.
    if (HasVideoStream()) {
      bool any = false;
      for (int32_t i = 0; i < ImageSlotCount; ++i) any = any || GetVideoPlayback(i);
      SetStreamVideo(any);
    }
  } else {
    return;
  }
  UpdateImageFiles(false, true);
  NotifyObjectDevice(false);
}

void TLumaGRIDObjectLoadObjectCommand::AdaptTextureSizesToMedia(bool selectVideoSlot, int32_t targetVertexCount) {
  if (!media_) return;
  media_->Analyse();  // a new source is analysed once
  int64_t width = 0, height = 0;
  bool hasVideo = false;
  if (media_->BeginRead()) {
    TKEL_MediaInformator* info = media_->GetInformator();
    if (info && info->GetVideoStreamCount() > 0) {
      // The size is copied out between BeginRead and EndRead. Widening before the subtraction
      // keeps extreme coordinates from overflowing, and an empty or reversed rectangle counts as
      // no video.
      const TRect rect = info->GetVideoStreamInfos(0).GetVideoRect();
      width = int64_t(rect.Right) - rect.Left;
      height = int64_t(rect.Bottom) - rect.Top;
      hasVideo = width > 0 && height > 0;
    }
    media_->EndRead();
  }
  if (selectVideoSlot) {
    bool any = false;
    for (const auto& slot : slots_) any = any || slot.VideoPlayback;
    if (hasVideo && !any) {
      // The video goes to the first slot without a picture, or to slot 0 when all are taken.
      int32_t pick = 0;
      for (int32_t i = 0; i < ImageSlotCount; ++i)
        if (slots_[size_t(i)].Properties.FileName.empty()) {
          pick = i;
          break;
        }
      slots_[size_t(pick)].VideoPlayback = true;
    }
    SetStreamVideo(hasVideo);
  }
  for (int32_t i = 0; i < ImageSlotCount; ++i) {
    TLumaGRIDObjectLoadObject_ImageSlot& slot = slots_[size_t(i)];
    if (HasVideoStream() && slot.VideoPlayback) {
      if (!hasVideo) continue;
      // Video textures are square, sized by the larger side: 1280 x 720 gives 2048 and 1024, so
      // 2048, stored as exponent 11.
      const int64_t f =
          std::max(FittingTextureSize(width, gMaxTextureWidth.load()), FittingTextureSize(height, gMaxTextureHeight.load()));
      // Needs the old exponent, so it runs before TextureSize is overwritten.
      if (i == 0) ScaleSubQuads(subQuadsX_, subQuadsY_, f, int64_t(1) << std::clamp(slot.TextureSize, 0, 30));
      slot.TextureSize = Exponent(f);
    } else if (slot.TextureSize < 8) {
      // Slots without video get at least 2^8 = 256 pixels.
      slot.TextureSize = 8;
    }
  }
  if (targetVertexCount > 0) AdjustSubQuadsToVertexCount(targetVertexCount);
  SetRecalcNeeded(true);
}
