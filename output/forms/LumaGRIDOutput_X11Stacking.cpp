/*
 * Reads lists of window ids from X properties over the connection Qt already holds. Both public
 * functions fetch that connection first and then share one property reader, which accepts only
 * 32-bit WINDOW values. Each request blocks until its reply arrives, so a call costs up to two
 * server round trips.
 */
#include "output/forms/LumaGRIDOutput_X11Stacking.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <QtGui/qguiapplication_platform.h>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
struct TFreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* X11Connection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// An atom nobody has made yet is not there: no window can carry it.
xcb_atom_t ExistingAtom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::vector<uint32_t>> WindowsProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  // The length counts 4-byte units: 1 << 16 allows up to 65536 ids.
  std::unique_ptr<xcb_get_property_reply_t, TFreeReply> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr));
  // An unset property still gets a reply, with type None, and so ends as nullopt rather than an
  // empty list.
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) return std::nullopt;
  const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(ids, ids + count);
}

}  // namespace

std::optional<std::vector<uint32_t>> ReadX11ClientStacking() {
  xcb_connection_t* c = X11Connection();
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;
  return WindowsProperty(c, screen->root, ExistingAtom(c, "_NET_CLIENT_LIST_STACKING"));
}

uint32_t ReadX11TransientFor(uint32_t window) {
  xcb_connection_t* c = X11Connection();
  if (!c || window == 0) return 0;
  const auto owner = WindowsProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
  return owner && !owner->empty() ? owner->front() : 0;
}
