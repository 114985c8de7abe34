/*
 * Asks logind over D-Bus to power the machine off, in one blocking call, and returns false with a
 * reason when the bus is missing or the call fails.
 */
#include "platform/SystemPower.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {

bool RequestPowerOff(std::string* error) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    if (error) *error = "no system bus";
    return false;
  }
  QDBusInterface login("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", bus);
  // Not interactive: nobody is there to answer a password question.
  const QDBusMessage reply = login.call("PowerOff", false);
  // Any reply but an error message counts as accepted.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (error) *error = reply.errorMessage().toStdString();
    return false;
  }
  return true;
}

}  // namespace platform
