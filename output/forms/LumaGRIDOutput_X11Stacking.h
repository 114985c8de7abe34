#pragma once
// The window manager's stacking as the X server holds it: _NET_CLIENT_LIST_STACKING on the
// root window (managed client windows, bottom to top) and a window's owner
// (WM_TRANSIENT_FOR), read through the connection of Qt's xcb platform. User-interface
// thread only.
#include <cstdint>
#include <optional>
#include <vector>

// nullopt off X11 or while no window manager publishes the list.
std::optional<std::vector<uint32_t>> ReadX11ClientStacking();
// 0: none, or off X11.
uint32_t ReadX11TransientFor(uint32_t window);
