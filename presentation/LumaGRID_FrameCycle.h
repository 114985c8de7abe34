#pragma once
// The 3D output's frame: PrepareFrame lets the object devices of the used addresses pull
// their commands at the show time and sorts the drawn ones, DrawObjects draws them once
// per render pass, FinishFrame releases what the frame took.
//
// Threads: the three frame calls run on the render thread; UpdateUsedObjectDevices also on
// the user-interface thread. Locks, in this order: the used-devices section, the frame
// section (both from PrepareFrame to FinishFrame), the show-wide access (shared; 2000 ms,
// 200 ms after a frame that missed it), the drawn images (0 ms). No allocation in the
// steady state: the lists keep room for every address.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KEL_Locks.h"
#include "presentation/LumaGRID_Devices.h"

class TCommandListmanager;
class TSyncThreadAccessManager;

// What the frame needs of the renderer and the program.
class ILumaGRIDFrameOutput {
 public:
  virtual ~ILumaGRIDFrameOutput() = default;
  virtual std::string StatusText() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual bool DisplayPlayStatus() { return true; }
  // The program-wide progress window is in use, at percent.
  virtual bool ProgressPercent(double& /*percent*/) { return false; }
  // The head of the current render pass is in the list.
  virtual bool IsCurrentHeadInList(const std::vector<int32_t>& /*heads*/) { return true; }
  virtual void DrawDevice(TLumaGRID_ObjectDevice& device) = 0;
  virtual bool IsObjectLoaderSuspended() { return false; }
  // The global device's step of the frame.
  virtual void EvaluateGlobalDevice(TCommandListmanager* /*store*/, int64_t /*time*/) {}
};

// The show-wide access as the frame takes it; timeoutMs as the cycle chooses it.
class ILumaGRIDFrameAccess {
 public:
  virtual ~ILumaGRIDFrameAccess() = default;
  virtual bool Enter(uint32_t timeoutMs) = 0;
  virtual void Leave() = 0;
};

// Shared entry of the show-wide access manager with the cycle's own slot cache.
class TLumaGRIDSyncFrameAccess : public ILumaGRIDFrameAccess {
 public:
  explicit TLumaGRIDSyncFrameAccess(std::function<TSyncThreadAccessManager*()> manager)
      : manager_(std::move(manager)) {}
  bool Enter(uint32_t timeoutMs) override;
  void Leave() override;

 private:
  std::function<TSyncThreadAccessManager*()> manager_;
  int32_t slot_ = -1;
};

// Over the set-parameters commands with a draw order other than 0 (shared access): the
// highest order (0 when none is above 0), the lowest of the selected and the highest of
// the unselected ones. False, both 0, unless both of the last two exist.
bool FindDrawOrderRange(TCommandListmanager& store, int32_t& lowestSelected, int32_t& highestUnselected,
                        int32_t& highest);
// After a macro was inserted (its commands selected): its draw orders move above the
// others', keeping their own order, with a gap of 10; 0 stays 0. Exclusive access.
void ShiftDrawOrders(TCommandListmanager& store);

class TLumaGRIDFrameCycle;

// The devices of an address besides its object.
struct TLumaGRIDAddressDeviceSet {
  std::unique_ptr<TLumaGRID_SceneDevice> Scene;
  std::unique_ptr<TLumaGRID_MaskCoordsDevice> MaskCoords;
  std::unique_ptr<TLumaGRID_ModifierDevice> Modifier;
  std::unique_ptr<TLumaGRID_LightDevice> Light;
  std::unique_ptr<TLumaGRID_FogDevice> Fog;
};
// Made on the cycle's tables and made known to it; renderer and actual as the scene and
// modifier devices take them.
TLumaGRIDAddressDeviceSet MakeLumaGRIDAddressDevices(TLumaGRIDFrameCycle& cycle, int32_t address,
                                                     TKEL_D3D_Renderer* renderer = nullptr,
                                                     const std::atomic<TLumaGRID_SceneDevice*>* actual = nullptr);

class TLumaGRIDFrameCycle : public ILumaGRIDObjectDeviceLookup {
 public:
  static constexpr uint32_t FrameLockTimeoutMS = 2000;
  static constexpr uint32_t BusyFrameLockTimeoutMS = 200;
  static constexpr uint32_t UsedDevicesLockTimeoutMS = 10000;

  TLumaGRIDFrameCycle(ILumaGRIDFrameOutput& output, ILumaGRIDFrameAccess& access,
                      std::function<TCommandListmanager*()> store, std::function<int64_t()> showTime);

  // The per-frame tables, one byte per address, all cleared at the end of each frame: the
  // evaluation markers of each device kind (objects have two) and the changed flags of
  // the mask-coordinate and modifier devices.
  enum TFrameTable {
    ftLoad, ftValues, ftScene, ftMaskCoords, ftModifier, ftLight, ftFog, ftMaskCoordsChanged, ftModifierChanged,
    ftTableCount
  };
  // The devices of an address besides its object.
  struct TAddressDevices {
    TLumaGRID_SceneDevice* Scene = nullptr;
    TLumaGRID_MaskCoordsDevice* MaskCoords = nullptr;
    TLumaGRID_ModifierDevice* Modifier = nullptr;
    TLumaGRID_LightDevice* Light = nullptr;
    TLumaGRID_FogDevice* Fog = nullptr;
  };

  // The devices, made by the owner after the cycle (they point at its tables).
  void SetObjectDevice(int32_t address, TLumaGRID_ObjectDevice* device) { devices_[size_t(address)] = device; }
  void SetAddressDevices(int32_t address, const TAddressDevices& devices) { others_[size_t(address)] = devices; }
  uint8_t* Table(TFrameTable table, int32_t address) { return &tables_[size_t(table)][size_t(address)]; }
  uint8_t* LoadMarker(int32_t address) { return Table(ftLoad, address); }
  uint8_t* ValuesMarker(int32_t address) { return Table(ftValues, address); }

  void PrepareFrame();
  void DrawObjects();
  void FinishFrame();
  // After this nothing is drawn any more (the shut-down's removal of the draw callback).
  void SetDrawingEnabled(bool on) { drawingEnabled_ = on; }

  // Rebuilds the used addresses from the store; false when its access was not to be had
  // (the list is kept and the next frame tries again).
  bool UpdateUsedObjectDevices();
  std::vector<int32_t> UsedObjectDeviceAddresses();
  uint32_t CurrentFrameLockTimeout() const { return frameLockTimeout_.load(); }

  // The ordered draw list of the last frame (render thread, or between frames).
  const std::vector<TLumaGRID_ObjectDevice*>& DrawList() const { return drawList_; }

  TLumaGRID_ObjectDevice* ObjectDeviceAt(int32_t address) override;
  bool IsAnyHeadInList(const std::vector<int32_t>& heads) override;
  TLumaGRID_SceneDevice* SceneDeviceAt(int32_t address) override { return Others(address).Scene; }
  TLumaGRID_MaskCoordsDevice* MaskCoordsDeviceAt(int32_t address) override { return Others(address).MaskCoords; }
  TLumaGRID_ModifierDevice* ModifierDeviceAt(int32_t address) override { return Others(address).Modifier; }
  TLumaGRID_LightDevice* LightDeviceAt(int32_t address) override { return Others(address).Light; }
  TLumaGRID_FogDevice* FogDeviceAt(int32_t address) override { return Others(address).Fog; }
  // This machine's heads: any of them in a command's list loads it (empty: every list).
  std::function<bool(const std::vector<int32_t>& heads)> AnyHeadOfThisMachine;

 private:
  // With its image locked (0 ms) and still ready; else left out.
  void TakeIntoDrawList(TLumaGRID_ObjectDevice& device);
  void KeepPreviousDrawList();
  void ClearMarkers();
  const TAddressDevices& Others(int32_t address) const {
    static const TAddressDevices none;
    return address >= 0 && address <= LumaGRIDMaxAddress ? others_[size_t(address)] : none;
  }

  ILumaGRIDFrameOutput& output_;
  ILumaGRIDFrameAccess& access_;
  std::function<TCommandListmanager*()> store_;
  std::function<int64_t()> showTime_;
  TCriticalSectionWithSection usedDevicesLock_;
  TCriticalSectionWithSection frameLock_;
  std::array<TLumaGRID_ObjectDevice*, LumaGRIDMaxAddress + 1> devices_{};
  std::array<TAddressDevices, LumaGRIDMaxAddress + 1> others_{};
  std::array<std::array<uint8_t, LumaGRIDMaxAddress + 1>, ftTableCount> tables_{};
  // The images this frame holds the lock of; only those are drawn and released.
  std::array<uint8_t, LumaGRIDMaxAddress + 1> imageLocked_{};
  std::vector<TLumaGRID_ObjectDevice*> drawList_;
  std::vector<int32_t> used_, previousUsed_;
  std::atomic<uint32_t> frameLockTimeout_{FrameLockTimeoutMS};
  std::atomic<bool> usedRebuildPending_{false};
  bool frameBegun_ = false;
  bool frameLocked_ = false;
  std::atomic<bool> drawingEnabled_{true};
  int64_t frameTime_ = 0;
};
