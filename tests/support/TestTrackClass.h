#pragma once
// A track class of a name and a highest address, for stores and projects in tests.
#include <cstdint>
#include <string>
#include <utility>

#include "project/ClassDescriptors.h"

class TTestTrackClass : public TTrackClassDescriptor {
 public:
  TTestTrackClass(std::string name, int32_t maxAddress)
      : TTrackClassDescriptor(std::move(name), &CustomSpurControlClass(), nullptr), maxAddress_(maxAddress) {}
  int32_t GetMaxTrackAddress() const override { return maxAddress_; }

 private:
  int32_t maxAddress_;
};
