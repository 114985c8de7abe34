#pragma once
// Commands the device tests build their shows from.
#include <cstdint>
#include <vector>

#include "project/CommandList_Manager.h"
#include "project/CommandTestSupport.h"
#include "support/ShowTimeUnits.h"

// A command of class C at address from start for duration (seconds) with the first values.
template <class C>
C* AddLumaGRIDTimedCommand(TCommandListmanager* store, int32_t address, double start, double duration,
                           const std::vector<float>& values = {}) {
  auto* c = NewCommand<C>(store);
  c->SetAddress(address);
  c->SetStartTime(Sec(start));
  c->SetDuration(Sec(duration));
  for (size_t i = 0; i < values.size(); ++i) c->SetValue(int32_t(i), values[i]);
  c->GetCommandList();
  return c;
}
