/*
 * Runs a frame in three steps on shared state: PrepareFrame takes the locks and builds the draw
 * list for one show time, DrawObjects walks that list, and FinishFrame gives back what was taken.
 * Each PrepareFrame needs its FinishFrame, since the two sections stay held between them even when
 * the show-wide access was missed; such a frame draws what it can of the previous list.
 * UpdateUsedObjectDevices decides which addresses later frames look at. Apart from the frame, two
 * functions work on the commands' draw orders and one links an address's devices to the cycle.
 */
#include "presentation/LumaGRID_FrameCycle.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

namespace {

// The busy text grows by one dot per missed frame: "busy" has 4 characters, reaches 21 with its
// dots, and the next missed frame starts again with "busy".
constexpr size_t kBusyTextRestartLength = 20;
constexpr size_t kAddressCount = LumaGRIDMaxAddress + 1;

bool IsObjectTrackList(const TCommandList& list) {
  const TCommandClassDescriptor* listClass = list.ListClass();
  return listClass && listClass->GetSpurControlClass() == &LumaGRIDObjectSpurControlClass();
}

// Drawing order: draw order, then farther first, then the alphas, then the address.
bool DrawsBefore(const TLumaGRID_ObjectDevice* a, const TLumaGRID_ObjectDevice* b) {
  // The address as the last key keeps equal objects in the same order from frame to frame, which
  // std::sort alone does not promise.
  if (a->Parameters().DrawOrder != b->Parameters().DrawOrder) return a->Parameters().DrawOrder < b->Parameters().DrawOrder;
  if (a->Depth() != b->Depth()) return a->Depth() > b->Depth();
  if (a->TargetAlpha() != b->TargetAlpha()) return a->TargetAlpha() < b->TargetAlpha();
  if (a->Alpha() != b->Alpha()) return a->Alpha() < b->Alpha();
  return a->Address() < b->Address();
}

constexpr int32_t kDrawOrderGap = 10;

// Visits by ascending address and leaves out deleted commands and draw order 0, so a 0 is neither
// counted nor shifted. The callers enter the store access first.
template <class F>
void ForEachDrawOrderedCommand(TCommandListmanager& store, F&& f) {
  for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a) {
    TCommandList* list = store.GetCommandList(&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(), a, false);
    if (!list) continue;
    for (int32_t i = 0; i < list->Size(); ++i)
      if (auto* c = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(list->At(i)))
        if (!c->IsDeleted() && c->Status().DrawOrder != 0) f(*c);
  }
}

}  // namespace

bool FindDrawOrderRange(TCommandListmanager& store, int32_t& lowestSelected, int32_t& highestUnselected,
                        int32_t& highest) {
  TCommandStoreAccess read(&store, false);
  bool anySelected = false, anyUnselected = false;
  highest = 0;
  lowestSelected = highestUnselected = 0;
  ForEachDrawOrderedCommand(store, [&](TLumaGRIDObjectSetParametersCommand& c) {
    const int32_t order = c.Status().DrawOrder;
    highest = std::max(highest, order);
    if (c.IsSelected()) {
      // The first order found replaces the starting 0, which would otherwise win as the minimum
      // over positive orders; the maximum below is seeded likewise for negative ones.
      lowestSelected = anySelected ? std::min(lowestSelected, order) : order;
      anySelected = true;
    } else {
      highestUnselected = anyUnselected ? std::max(highestUnselected, order) : order;
      anyUnselected = true;
    }
  });
  if (anySelected && anyUnselected) return true;
  lowestSelected = highestUnselected = 0;
  return false;
}

void ShiftDrawOrders(TCommandListmanager& store) {
  TCommandStoreAccess write(&store, true);
  if (!write) return;
  store.RebuildIndexes(true, true);
  int32_t lowestSelected = 0, highestUnselected = 0, highest = 0;
  if (!FindDrawOrderRange(store, lowestSelected, highestUnselected, highest)) return;
  // Selected orders 5 and 8 against an unselected maximum of 40 give 40 - 5 + 10 = 45, so they
  // become 50 and 53. With the lowest selected already at 50 the shift is 0 and nothing changes.
  const int32_t shift = highestUnselected - lowestSelected + kDrawOrderGap;
  if (shift <= 0) return;
  ForEachDrawOrderedCommand(store, [&](TLumaGRIDObjectSetParametersCommand& c) {
    if (c.IsSelected()) c.Status().DrawOrder += shift;
  });
}

TLumaGRIDAddressDeviceSet MakeLumaGRIDAddressDevices(TLumaGRIDFrameCycle& cycle, int32_t a, TKEL_D3D_Renderer* renderer,
                                                     const std::atomic<TLumaGRID_SceneDevice*>* actual) {
  using C = TLumaGRIDFrameCycle;
  TLumaGRIDAddressDeviceSet d;
  d.Scene = std::make_unique<TLumaGRID_SceneDevice>(a, cycle.Table(C::ftScene, a), renderer, actual);
  d.MaskCoords = std::make_unique<TLumaGRID_MaskCoordsDevice>(a, cycle.Table(C::ftMaskCoords, a),
                                                              cycle.Table(C::ftMaskCoordsChanged, a));
  d.Modifier = std::make_unique<TLumaGRID_ModifierDevice>(renderer, a, cycle.Table(C::ftModifier, a),
                                                          cycle.Table(C::ftModifierChanged, a));
  d.Light = std::make_unique<TLumaGRID_LightDevice>(a, cycle.Table(C::ftLight, a));
  d.Fog = std::make_unique<TLumaGRID_FogDevice>(a, cycle.Table(C::ftFog, a));
  // The cycle gets bare pointers while the returned set owns the devices, so the caller must keep
  // the set as long as the cycle may use them. Returning the set moves only the owners; the
  // devices stay where they are.
  cycle.SetAddressDevices(a, {d.Scene.get(), d.MaskCoords.get(), d.Modifier.get(), d.Light.get(), d.Fog.get()});
  return d;
}

bool TLumaGRIDSyncFrameAccess::Enter(uint32_t timeoutMs) {
  TSyncThreadAccessManager* m = manager_();
  return !m || m->SyncAccess(true, slot_, false, nullptr, timeoutMs);
}

void TLumaGRIDSyncFrameAccess::Leave() {
  if (TSyncThreadAccessManager* m = manager_()) m->SyncAccess(false, slot_, false, nullptr, 0);
}

TLumaGRIDFrameCycle::TLumaGRIDFrameCycle(ILumaGRIDFrameOutput& output, ILumaGRIDFrameAccess& access,
                                         std::function<TCommandListmanager*()> store,
                                         std::function<int64_t()> showTime)
    : output_(output), access_(access), store_(std::move(store)), showTime_(std::move(showTime)) {
  drawList_.reserve(kAddressCount);
  used_.reserve(kAddressCount);
  previousUsed_.reserve(kAddressCount);
}

TLumaGRID_ObjectDevice* TLumaGRIDFrameCycle::ObjectDeviceAt(int32_t address) {
  return address >= 0 && address <= LumaGRIDMaxAddress ? devices_[size_t(address)] : nullptr;
}

bool TLumaGRIDFrameCycle::IsAnyHeadInList(const std::vector<int32_t>& heads) {
  return heads.empty() || !AnyHeadOfThisMachine || AnyHeadOfThisMachine(heads);
}

void TLumaGRIDFrameCycle::PrepareFrame() {
  // 1.
  frameBegun_ = false;
  frameLocked_ = false;
  usedDevicesLock_.Enter();
  frameLock_.Enter();
  frameBegun_ = true;
  frameTime_ = showTime_();
  // 2.
  if (!access_.Enter(frameLockTimeout_.load())) {
    // 3.
    frameLockTimeout_ = BusyFrameLockTimeoutMS;
    if (output_.DisplayPlayStatus()) {
      double percent = 0;
      if (output_.ProgressPercent(percent)) {
        char text[48];
        std::snprintf(text, sizeof text, "loading (%.2f%%)...", percent);
        output_.SetStatusText(text);
      } else {
        const std::string text = output_.StatusText();
        output_.SetStatusText(text.empty() || text.size() > kBusyTextRestartLength ? "busy" : text + ".");
      }
    }
    KeepPreviousDrawList();
    return;
  }
  // 4.
  frameLocked_ = true;
  frameLockTimeout_ = FrameLockTimeoutMS;
  // Cleared only once the access is had: a missed frame still needs the list of the one before.
  drawList_.clear();
  TCommandListmanager* store = store_();
  // 5.
  output_.EvaluateGlobalDevice(store, frameTime_);
  // 6.
  for (int32_t address : used_) {
    TLumaGRID_ObjectDevice* device = ObjectDeviceAt(address);
    if (!device) continue;
    device->DrawIndex = -1;
    if (device->PrepareAtTime(store, frameTime_)) TakeIntoDrawList(*device);
    // 6.4 The modifier of the address loads ahead of the objects that use it.
    if (TLumaGRID_ModifierDevice* modifier = ModifierDeviceAt(address))
      modifier->UpdateLoadObject(store, false, frameTime_);
  }
  // 7. Connected objects first, so each evaluates what it follows.
  std::sort(drawList_.begin(), drawList_.end(), [](auto* a, auto* b) {
    return a->ConnectedObjectAddress() > b->ConnectedObjectAddress();
  });
  // 8.
  for (TLumaGRID_ObjectDevice* device : drawList_) device->EvaluateAtTime(store, frameTime_);
  // 9.
  std::sort(drawList_.begin(), drawList_.end(), DrawsBefore);
  // 10.
  const bool changed = store && store->FetchChangedFlag();
  // The rebuild enters the used-devices section and the access again while this frame holds both,
  // so both must admit the same thread twice. Addresses it adds are prepared from the next frame
  // on.
  if (changed || usedRebuildPending_.load()) UpdateUsedObjectDevices();
  // 11.
  output_.SetStatusText("");
}

void TLumaGRIDFrameCycle::TakeIntoDrawList(TLumaGRID_ObjectDevice& device) {
  TLumaGRIDObjectImage& image = device.Image();
  // The first test only spares the lock; readiness is asked again under it because it may have
  // changed in between. With 0 ms, an image held elsewhere is left out of this frame instead of
  // delaying it.
  if (!image.IsReady() || !image.Lock(0)) return;
  if (image.IsReady()) {
    imageLocked_[size_t(device.Address())] = 1;
    drawList_.push_back(&device);
  } else {
    image.Unlock();
  }
}

void TLumaGRIDFrameCycle::KeepPreviousDrawList() {
  // The images of the last list were released at its end: only those whose lock this
  // frame takes itself are drawn again.
  auto kept = drawList_.begin();
  // Compacts in place and keeps the order: of three devices whose second cannot be locked, the
  // first and third remain. Nothing is evaluated or sorted anew, as that needs the store and the
  // access to it was missed.
  for (TLumaGRID_ObjectDevice* device : drawList_) {
    TLumaGRIDObjectImage& image = device->Image();
    if (!image.Lock(0)) continue;
    if (!image.IsReady()) {
      image.Unlock();
      continue;
    }
    imageLocked_[size_t(device->Address())] = 1;
    *kept++ = device;
  }
  drawList_.erase(kept, drawList_.end());
}

void TLumaGRIDFrameCycle::DrawObjects() {
  if (!frameBegun_ || !drawingEnabled_.load()) return;
  int32_t index = 0;
  for (TLumaGRID_ObjectDevice* device : drawList_) {
    // Counted before the skips, so a device has the same index in each pass: with the second of
    // three left out, the others draw as 0 and 2.
    const int32_t position = index++;
    TLumaGRIDObjectLoadObjectCommand* command = device->CurrentLoadCommand();
    if (!command || command->IsDeleted()) continue;
    // Loaded ahead of its start, it stays invisible until then.
    if (frameTime_ < command->StartTime()) continue;
    if (!command->LoadOnHeads().empty() && !output_.IsCurrentHeadInList(command->LoadOnHeads())) continue;
    device->DrawIndex = position;
    output_.DrawDevice(*device);
  }
}

void TLumaGRIDFrameCycle::FinishFrame() {
  if (frameBegun_) {
    for (TLumaGRID_ObjectDevice* device : drawList_) {
      uint8_t& locked = imageLocked_[size_t(device->Address())];
      // After a missed access nothing was evaluated, so the change flags stay for the next frame
      // that gets it.
      if (frameLocked_) device->ClearChangeFlags();
      device->EndFrameDrawing();
      if (locked) device->Image().Unlock();
      locked = 0;
    }
    ClearMarkers();
  }
  // The release runs against the order of taking: images, access, sections. The access is left
  // only if it was entered, the sections in any case, so this must not run without a PrepareFrame
  // before it.
  if (frameLocked_) {
    frameLocked_ = false;
    access_.Leave();
  }
  frameBegun_ = false;
  frameLock_.Leave();
  usedDevicesLock_.Leave();
}

void TLumaGRIDFrameCycle::ClearMarkers() {
  for (auto& table : tables_) table.fill(0);
}

bool TLumaGRIDFrameCycle::UpdateUsedObjectDevices() {
  // The render thread holds this section for the whole frame, so a call from another thread waits
  // here until FinishFrame.
  std::lock_guard guard(usedDevicesLock_);
  // 2. Without the access the list stays as it is and the next frame tries again (an
  // empty list would blank the output until the store changes once more).
  if (!access_.Enter(UsedDevicesLockTimeoutMS)) {
    usedRebuildPending_ = true;
    return false;
  }
  usedRebuildPending_ = false;
  // 1.
  previousUsed_.swap(used_);
  used_.clear();
  // 3.
  if (TCommandListmanager* store = store_()) {
    // One flag per address drops duplicates and yields ascending order, which the binary search
    // below needs: lists at 7, 3 and 7 give 3, 7.
    std::array<bool, kAddressCount> seen{};
    TCommandListIterator it;
    for (TCommandList* list = store->FirstCommandList(it); list; list = store->NextCommandList(it)) {
      const int32_t a = list->Address();
      if (a < 0 || a > LumaGRIDMaxAddress || list->Size() == 0 || !IsObjectTrackList(*list)) continue;
      seen[size_t(a)] = true;
    }
    for (int32_t a = 0; a <= LumaGRIDMaxAddress; ++a)
      if (seen[size_t(a)]) used_.push_back(a);
  }
  // 4.
  for (int32_t a : previousUsed_) {
    // Only addresses that dropped out go on: from 3, 7 to 7, 9 that is 3 alone. Without a store
    // the new list is empty and all former addresses go on.
    if (std::binary_search(used_.begin(), used_.end(), a)) continue;
    TLumaGRID_ObjectDevice* device = ObjectDeviceAt(a);
    if (!device) continue;
    if (!output_.IsObjectLoaderSuspended()) device->ClearImageContent();
    device->SettingsChanged = true;
  }
  // 5.
  access_.Leave();
  return true;
}

// Returns a copy, since the list may be rebuilt as soon as the section is left.
std::vector<int32_t> TLumaGRIDFrameCycle::UsedObjectDeviceAddresses() {
  std::lock_guard guard(usedDevicesLock_);
  return used_;
}
