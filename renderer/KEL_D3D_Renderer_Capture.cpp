// Frames handed to an outside process (ORVEL_FRAME_CAPTURE): each head's part of the
// presented picture, cut out on the render thread and written by the capture's own thread.
#include <algorithm>
#include <cstring>

#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_FrameCapture.h"

void TKEL_D3D_Renderer::SetFrameCapture(std::unique_ptr<TKEL_FrameCapture> capture) {
  if (!capture || FFrameCaptureOwner) return;
  FFrameCaptureOwner = std::move(capture);
  FFrameCapture = FFrameCaptureOwner.get();
}

void TKEL_D3D_Renderer::CaptureHeads(platform::IRenderDevice& device, TKEL_FrameCapture& capture) {
  const int64_t showTimeMs = FShowTimeMS.load();
  const int32_t chains = std::max(1, FSwapChainCount);
  if (chains > 1) {
    // Each chain shows its own share of the heads: the chain's picture whole, as its head.
    for (int32_t c = 0; c < chains; ++c) {
      TKEL_CapturedHead head{showTimeMs, c, 0, 0, {}};
      if (device.ReadSwapChain(c, head.Rgba, head.Width, head.Height)) capture.Hand(std::move(head));
    }
    return;
  }
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  if (!device.ReadTarget(rgba, width, height) || width <= 0 || height <= 0) return;
  // The heads' areas are in back-buffer pixels; the target shows FBackbufferRect scaled.
  const platform::TDeviceRect source = FBackbufferRect;
  const double sx = source.Width() > 0 ? double(width) / source.Width() : 1.0;
  const double sy = source.Height() > 0 ? double(height) / source.Height() : 1.0;
  // Cut where each head is composed on the output: its area as laid out, before head
  // textures move the areas to head 0's place and the guard border shifts them.
  std::vector<TKEL_Viewport> areas = IsMultiheadActive() ? FLayout.HeadAreasUnfitted : std::vector<TKEL_Viewport>{};
  if (areas.empty())
    areas.push_back({static_cast<uint32_t>(std::max(0, source.Left)), static_cast<uint32_t>(std::max(0, source.Top)),
                     static_cast<uint32_t>(source.Width()), static_cast<uint32_t>(source.Height())});
  for (size_t h = 0; h < areas.size(); ++h) {
    const TKEL_Viewport& a = areas[h];
    const int32_t x0 = std::clamp(static_cast<int32_t>((double(a.X) - source.Left) * sx + 0.5), 0, width);
    const int32_t y0 = std::clamp(static_cast<int32_t>((double(a.Y) - source.Top) * sy + 0.5), 0, height);
    const int32_t x1 = std::clamp(static_cast<int32_t>((double(a.X + a.Width) - source.Left) * sx + 0.5), 0, width);
    const int32_t y1 = std::clamp(static_cast<int32_t>((double(a.Y + a.Height) - source.Top) * sy + 0.5), 0, height);
    if (x1 <= x0 || y1 <= y0) continue;
    TKEL_CapturedHead head{showTimeMs, static_cast<int32_t>(h), x1 - x0, y1 - y0, {}};
    head.Rgba.resize(static_cast<size_t>(head.Width) * head.Height * 4);
    for (int32_t y = y0; y < y1; ++y)
      std::memcpy(&head.Rgba[static_cast<size_t>(y - y0) * head.Width * 4], &rgba[(static_cast<size_t>(y) * width + x0) * 4],
                  static_cast<size_t>(head.Width) * 4);
    capture.Hand(std::move(head));
  }
}
