/*
 * Requests are queued to the Qt application's thread, where Apply compares them with the wanted
 * state and sends Inhibit or UnInhibit over D-Bus. The service answers Inhibit with a cookie that
 * UnInhibit must hand back, and since the answer comes later, the reply handler checks whether the
 * cookie is still wanted.
 */
#include "platform/ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdint>

namespace platform {

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";

// The application's thread alone touches these.
uint32_t gCookie = 0;
// The state last asked for, set before the service answers; gCookie stays 0 until then.
bool gInhibited = false;

void Apply(bool inhibit, const std::function<void(const std::string&)>& report) {
  if (inhibit == gInhibited) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Returns before the state changes, so a later request tries again.
  if (!bus.isConnected()) {
    if (report) report("No session bus: the screen saver stays as it is");
    return;
  }
  gInhibited = inhibit;
  if (inhibit) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
    call << QCoreApplication::applicationName() << QStringLiteral("show running");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [report](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<uint32_t> reply = *w;
      if (reply.isError()) {
        // Lets the next request for inhibition be sent instead of being taken as already met.
        gInhibited = false;
        if (report) report("Screen saver not inhibited: " + reply.error().message().toStdString());
      } else if (!gInhibited || gCookie != 0) {
        // Given back (or asked again) before the answer came: this cookie is not needed.
        QDBusMessage un = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
        un << reply.value();
        QDBusConnection::sessionBus().asyncCall(un);
      } else {
        gCookie = reply.value();
      }
      w->deleteLater();
    });
  } else if (gCookie != 0) {
    QDBusMessage un = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
    un << gCookie;
    // With no cookie yet, nothing is sent here and the reply handler gives the late one back.
    gCookie = 0;
    bus.asyncCall(un);
  }
}

}  // namespace

void SetScreenSaverInhibited(bool inhibit, const std::function<void(const std::string&)>& report) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    if (report) report("No application: the screen saver stays as it is");
    return;
  }
  // Queued even when called on the application's thread, so report then runs from the event loop.
  QMetaObject::invokeMethod(app, [inhibit, report] { Apply(inhibit, report); }, Qt::QueuedConnection);
}

}  // namespace platform
