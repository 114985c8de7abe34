#pragma once
// The output window's stay-on-top check against the window manager's stacking: the window
// on top is the last of the published list (bottom to top), taken up its owner chain, so
// that a dialog of the output window counts as the output window. Menus and the hint
// window are never in the list (the window manager does not manage pop-ups).
#include <cstdint>
#include <functional>
#include <vector>

// The owner at the end of the chain of the list's top window; 0 for an empty list. owner
// answers a window's owner (0: none); a chain that comes back to a window ends there.
uint32_t TopmostOwnerInStacking(const std::vector<uint32_t>& bottomToTop,
                                const std::function<uint32_t(uint32_t window)>& owner);
