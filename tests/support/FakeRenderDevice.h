/*
 * Splits a device in two: what a test sets and reads lives in a shared state block, while the
 * created flag, parameters, generation and texture names belong to the single device object.
 * Create fills the device's own half, Release only clears the created flag, and the frame calls
 * answer from that flag. Devices built on the same state block add to the same counters, so the
 * counts run on across a device replacement.
 */
#pragma once
// A render device that draws nothing: it records what the renderer asks of it and answers
// from settable results, so the render loop and the locks run without GL.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/RenderDevice.h"

class TFakeRenderDevice : public platform::IRenderDevice {
 public:
  // Shared with the test: survives the renderer dropping its device object.
  struct TState {
    std::atomic<int> Creates{0}, Releases{0}, Frames{0}, Presents{0};
    std::atomic<int> FailCreates{0};  // this many next Creates fail
    std::atomic<int32_t> PresentResult{0};
    // Guards CreateParams, LastClear and SwapChainsBegun; hold it to read them while a render
    // thread may still be running. The atomics need no lock.
    std::mutex Lock;
    std::vector<platform::TDeviceParams> CreateParams;
    float LastClear[4] = {0, 0, 0, 0};
    int32_t MaxSamples = 8;
    uint64_t TextureMemory = 0;  // what the driver reports; 0 none
    std::vector<std::pair<int32_t, bool>> SwapChainsBegun;  // index, cleared
  };

  explicit TFakeRenderDevice(std::shared_ptr<TState> state) : state_(std::move(state)) {}

  // Attempts are counted and their parameters recorded before the outcome is decided. With
  // FailCreates at 2, two calls fail and the third succeeds, leaving Creates at 3 and three
  // entries in CreateParams. A failed call leaves params_, generation_ and created_ as they were.
  platform::TDeviceResult Create(const platform::TDeviceParams& params, int32_t generation) override {
    state_->Creates++;
    {
      std::lock_guard<std::mutex> guard(state_->Lock);
      state_->CreateParams.push_back(params);
    }
    if (state_->FailCreates.load() > 0) {
      state_->FailCreates--;
      return platform::TDeviceResult::Failed;
    }
    params_ = params;
    generation_ = generation;
    created_ = true;
    return platform::TDeviceResult::Ok;
  }
  void Release() override {
    // A repeated Release, or one without a successful Create, is not counted.
    if (created_) state_->Releases++;
    created_ = false;
  }
  bool IsCreated() const override { return created_; }
  int32_t Generation() const override { return generation_; }
  const platform::TDeviceParams& Params() const override { return params_; }
  bool MakeCurrent() override { return created_; }
  void ReleaseCurrent() override {}
  bool BeginFrame(float r, float g, float b, float a) override {
    state_->Frames++;
    std::lock_guard<std::mutex> guard(state_->Lock);
    state_->LastClear[0] = r;
    state_->LastClear[1] = g;
    state_->LastClear[2] = b;
    state_->LastClear[3] = a;
    return created_;
  }
  int32_t SwapChainCount() const override { return 1 + static_cast<int32_t>(params_.SwapChainWindows.size()); }
  bool BeginSwapChain(int32_t index, bool clear, float r, float g, float b, float a) override {
    // This must come before the guard below: BeginFrame takes the same non-recursive mutex and
    // would deadlock under it. When it fails, no SwapChainsBegun entry is made.
    if (index == 0 && clear && !BeginFrame(r, g, b, a)) return false;
    std::lock_guard<std::mutex> guard(state_->Lock);
    state_->SwapChainsBegun.emplace_back(index, clear);
    // An index out of range is still recorded above, though the call returns false. With two
    // SwapChainWindows, 0 to 2 are valid.
    return created_ && index >= 0 && index < SwapChainCount();
  }
  platform::TDeviceResult Present(const platform::TDeviceRect&) override {
    state_->Presents++;
    return static_cast<platform::TDeviceResult>(state_->PresentResult.load());
  }
  bool GetRasterStatus(int32_t& scanLine) override {
    scanLine = 0;
    return false;
  }
  bool ReadTarget(std::vector<uint8_t>&, int32_t&, int32_t&) override { return false; }
  bool CheckDepthFormat(uint32_t glFormat) override { return glFormat != 0; }
  int32_t MaxSamples() override { return state_->MaxSamples; }
  int32_t MaxTextureSize() override { return 8192; }
  uint64_t ReportedTextureMemory() override { return state_->TextureMemory; }
  platform::TGLName CreateTexture(int32_t, int32_t, const uint8_t*) override { return {++names_, generation_}; }
  bool DeleteTexture(const platform::TGLName& name) override { return IsCurrentName(name); }
  bool ReadTexture(const platform::TGLName&, std::vector<uint8_t>&) override { return false; }
  platform::TGLFence InsertFence() override { return {}; }
  bool WaitFence(platform::TGLFence&, uint32_t) override { return true; }

 private:
  std::shared_ptr<TState> state_;
  platform::TDeviceParams params_;
  int32_t generation_ = 0;
  bool created_ = false;
  std::atomic<uint32_t> names_{0};  // textures are made on any thread
};
