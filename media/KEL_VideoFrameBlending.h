#pragma once
// Frame blending of a player with the multi-buffer: two back buffers hold the last two
// frames stored (record 0 the newest), and each draw weighs the newest against the other
// by where the media time lies between their times, shaped by the blending technique:
// 1 and 2 linear, 3 to 5 a sine that leaves the older frame alone up to the middle, 6 the
// nearer frame alone; 2 and 5 show the older frame alone at the first draw after a new
// one; 1 and 4 smooth the media time so that the blend of a new frame starts where the
// frame came in. Only the render thread touches it.
#include <cstdint>
#include <string>

class TKEL_VideoFrameBlender {
 public:
  struct TBackBuffer {
    bool Valid = false;
    int64_t Time = 0;  // media time of its frame, 100 ns
    int32_t Slot = 0;  // which of the player's two stored pictures holds it
  };

  TKEL_VideoFrameBlender();
  void SetTechnique(int32_t technique);  // 1..6; anything else is 1
  int32_t Technique() const { return technique_; }
  // Both back buffers empty, blending off (a new graph, the player taken back).
  void Reset();

  // A frame of time is to enter the back buffers: the two records change places unless
  // both hold frames and record 0's is not nearer to time, so that the frame nearer to it
  // survives in record 1. The answer is the slot the frame is to be written into; Stored
  // tells whether that succeeded.
  int32_t PrepareNext(int64_t time);
  void Stored(bool ok);
  // Whether a second frame is wanted beside the one of time, and whether the frame of time
  // is to be stored at all.
  bool NeedsOtherSample(int64_t time) const;
  bool NeedsBackBufferStore(int64_t time) const;

  // The weight of the newest frame for the media time (the other one gets 1 - w); false
  // when nothing is drawn (no frame stored, alpha 0). frameDuration in 100 ns, tick the
  // master tick (ms), refreshPeriodMS the display's frame period.
  bool Weight(int64_t mediaTime, double alpha, int64_t frameDuration, uint32_t tick, double refreshPeriodMS,
              double& w);

  const TBackBuffer& Newest() const { return buffers_[0]; }
  const TBackBuffer& Previous() const { return buffers_[1]; }
  bool BlendActive() const { return blendActive_; }
  bool FirstFrame() const { return firstFrame_; }
  const std::string& BlendFactorText() const { return blendFactorText_; }
  uint32_t Serial = 0;  // the graph whose frames the back buffers hold

 private:
  int64_t Smooth(int64_t d, int64_t earlier, int64_t later, int64_t frameDuration, uint32_t tick,
                 double refreshPeriodMS);

  TBackBuffer buffers_[2];
  int32_t technique_ = 1;
  bool firstFrame_ = false, blendActive_ = false;
  std::string blendFactorText_;
  int32_t smoothCount_ = 0;
  int64_t displayCorrection_ = 0, smoothPrevTime_ = 0;
  uint32_t smoothPrevTick_ = 0, smoothTick_ = 0;
  double playSpeed_ = 0;
};
