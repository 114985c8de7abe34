#pragma once
// A renderer as the presets, warps and masks see it: a real re-entrant device lock that a
// test may hold from another thread, the layout inputs, and a record of what was asked.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "foundation/Globale_Definitionen.h"
#include "foundation/KELIniFile.h"
#include "output/OutputFilePushes.h"
#include "output/OutputRendererPeer.h"
#include "support/TestFiles.h"

// A re-entrant lock with a time-out, as the renderer's device mutex is.
class TFakeDeviceLock {
 public:
  bool Lock(uint32_t timeOutMs) {
    std::unique_lock g(m_);
    const auto self = std::this_thread::get_id();
    if (count_ > 0 && owner_ == self) {
      ++count_;
      return true;
    }
    auto free = [&] { return count_ == 0; };
    if (timeOutMs == kDeviceLockNoTimeOut)
      cv_.wait(g, free);
    else if (!cv_.wait_for(g, std::chrono::milliseconds(timeOutMs), free))
      return false;
    owner_ = self;
    count_ = 1;
    return true;
  }
  void Unlock() {
    std::lock_guard g(m_);
    if (--count_ == 0) cv_.notify_all();
  }
  bool HeldByThisThread() {
    std::lock_guard g(m_);
    return count_ > 0 && owner_ == std::this_thread::get_id();
  }
  bool HeldByAnotherThread() {
    std::lock_guard g(m_);
    return count_ > 0 && owner_ != std::this_thread::get_id();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::thread::id owner_;
  int count_ = 0;
};

class TFakeOutputRenderer : public IKEL_OutputRendererPeer {
 public:
  bool LockDevice(uint32_t timeOutMs) override {
    ++lockCalls;
    if (refuseLock) return false;
    return device.Lock(timeOutMs);
  }
  void UnlockDevice() override { device.Unlock(); }
  bool IsReady() const override { return ready; }
  bool IsReInitPending() const override { return reInitPending; }
  void ForceReInit(const std::string& reason) override {
    std::lock_guard g(recordLock);
    reInits.push_back(reason);
  }
  void SetHeadSettingsChanged() override { ++headSettingsChanged; }
  bool NeedsBackbufferPath() const override { return needsBackbuffer; }
  bool DeviceHasBackbufferPath() const override { return deviceHasBackbuffer; }
  bool IsMultiheadActive() const override { return multihead; }
  bool HasGlobalMediaManager() const override { return engine; }
  bool IsProjectOpen() const override { return projectOpen; }
  double GetScreenAspectRatio() const override { return screenAspect; }
  bool GetExpandView() const override { return expandView; }
  void FreeTextureDeferred(uint32_t& texture, uint32_t delayMs) override {
    std::lock_guard g(recordLock);
    if (texture) freedTextures.push_back({texture, delayMs});
    texture = 0;
  }
  uint32_t CreateMaskTexture(const uint8_t* rgba, int32_t width, int32_t height) override {
    std::lock_guard g(recordLock);
    maskTextures.emplace_back(rgba, rgba + static_cast<size_t>(width) * height * 4);
    maskTextureUnderLock.push_back(device.HeldByThisThread());
    return ready ? 1000u + static_cast<uint32_t>(maskTextures.size()) : 0u;
  }
  void LogRendererMessage(const std::string& text) override {
    std::lock_guard g(recordLock);
    log.push_back(text);
  }
  // Whether a thread other than the caller holds the device lock now.
  bool DeviceLockedElsewhere() { return device.HeldByAnotherThread(); }

  TFakeDeviceLock device;
  std::atomic<bool> refuseLock{false};
  std::atomic<int> lockCalls{0};
  std::atomic<int> headSettingsChanged{0};
  bool ready = true, reInitPending = false, needsBackbuffer = false, deviceHasBackbuffer = false;
  std::atomic<bool> multihead{true};
  bool engine = true, projectOpen = true, expandView = false;
  double screenAspect = 4.0 / 3.0;
  std::mutex recordLock;
  std::vector<std::string> reInits, log;
  std::vector<std::pair<uint32_t, uint32_t>> freedTextures;
  // Every ramp texture asked for (top-down RGBA rows), and whether the device lock was held.
  std::vector<std::vector<uint8_t>> maskTextures;
  std::vector<bool> maskTextureUnderLock;
};

// The files saved for the MOX-NET clients, in the order pushed.
class TRecordedPushes : public IKEL_OutputFilePushes {
 public:
  void PushWarpFileToClients(const std::filesystem::path& file) override {
    std::lock_guard g(lock);
    warps.push_back(file);
  }
  void PushSoftedgeMaskFileToClients(const std::filesystem::path& file) override {
    std::lock_guard g(lock);
    masks.push_back(file);
  }
  std::mutex lock;
  std::vector<std::filesystem::path> warps, masks;
};

// Points the program's preset folders into a test folder for the fixture's lifetime.
class TPresetFolders {
 public:
  explicit TPresetFolders(const std::filesystem::path& root) {
    saved_[0] = BasePath;
    saved_[1] = MultiheadPresetsPath;
    saved_[2] = WarpPresetsPath;
    saved_[3] = SoftedgeMaskPresetsPath;
    BasePath = root;
    MultiheadPresetsPath = root / "Presets" / "Multihead";
    WarpPresetsPath = root / "Presets" / "Warp";
    SoftedgeMaskPresetsPath = root / "Presets" / "SoftedgeMask";
    for (const auto& p : {MultiheadPresetsPath, WarpPresetsPath, SoftedgeMaskPresetsPath})
      std::filesystem::create_directories(p);
  }
  ~TPresetFolders() {
    BasePath = saved_[0];
    MultiheadPresetsPath = saved_[1];
    WarpPresetsPath = saved_[2];
    SoftedgeMaskPresetsPath = saved_[3];
  }

 private:
  std::filesystem::path saved_[4];
};

// Runs `save` in a child process killed at the settings file's fault point; the file must
// still hold what it held before.
inline void ExpectKilledSaveKeepsTheFile(const std::filesystem::path& file, const char* point,
                                         const std::function<void()>& save) {
  SCOPED_TRACE(point);
  const std::string before = ReadAll(file);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string wanted = point;
    KELIniFileSaveHook = [wanted](const char* reached) {
      if (wanted == reached) ::kill(::getpid(), SIGKILL);
    };
    save();
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "fault point not reached";
  EXPECT_EQ(ReadAll(file), before);
}
