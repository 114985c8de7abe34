#pragma once
// What every LumaGRID device's evaluation shares: the store's shared access for one step,
// the defaults of a fade class and one fade class evaluated into a device's values.
#include <cstdint>
#include <vector>

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/FadeEvaluation.h"

namespace lumagrid {

// Shared access to the store for one device step; devices read under it.
class TDeviceStoreRead {
 public:
  explicit TDeviceStoreRead(TCommandListmanager* store) : store_(store) { held_ = store_ && store_->BeginAccess(false); }
  ~TDeviceStoreRead() {
    if (held_) store_->EndAccess(false);
  }
  TDeviceStoreRead(const TDeviceStoreRead&) = delete;
  TDeviceStoreRead& operator=(const TDeviceStoreRead&) = delete;
  explicit operator bool() const { return held_; }

 private:
  TCommandListmanager* store_;
  bool held_ = false;
};

// A class's defaults, asked once of one command (the family bases answer some of them).
template <class C>
const float* DefaultsOf() {
  static const std::vector<float> values = [] {
    C command(nullptr);
    std::vector<float> v(size_t(command.GetValueCount()));
    for (size_t i = 0; i < v.size(); ++i) v[i] = command.GetDefaultValue(int32_t(i));
    return v;
  }();
  return values.data();
}

// The first count values of class C's commands at address, at time, into values (C's
// defaults where none is in force); a change sets changed.
template <class C>
void EvaluateFade(TCommandListmanager& store, int32_t address, float* values, int32_t count, int64_t time,
                  bool& changed, float* target = nullptr) {
  EvaluateFadeValuesAtTime(store.GetCommandList(&C::ClassDescriptor(), address, false), values, DefaultsOf<C>(),
                           time, count, changed, target);
}

// The active command of class C at address at time (last starting at or before it), or null.
template <class C>
C* CommandAtTime(TCommandListmanager& store, int32_t address, int64_t time) {
  TCommandList* list = store.GetCommandList(&C::ClassDescriptor(), address, false);
  return list ? dynamic_cast<C*>(list->GetCommandAtTime(time)) : nullptr;
}

}  // namespace lumagrid
