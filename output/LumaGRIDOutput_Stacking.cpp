/*
 * Walks up from the last window, so a dialog over a dialog over the output resolves to the output;
 * the visited list stops cyclic answers.
 */
#include "output/LumaGRIDOutput_Stacking.h"

#include <algorithm>

uint32_t TopmostOwnerInStacking(const std::vector<uint32_t>& bottomToTop,
                                const std::function<uint32_t(uint32_t window)>& owner) {
  if (bottomToTop.empty()) return 0;
  uint32_t window = bottomToTop.back();
  std::vector<uint32_t> seen{window};
  while (owner) {
    const uint32_t next = owner(window);
    if (next == 0 || std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    seen.push_back(next);
    window = next;
  }
  return window;
}
