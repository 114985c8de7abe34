/*
 * Asks timedated to set the clock in one blocking D-Bus call, and turns a missing system bus or an
 * error reply into false with an optional reason.
 */
#include "platform/SystemClock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>

namespace platform {

bool SetSystemClock(std::time_t when, std::string* error) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    if (error) *error = "no system bus";
    return false;
  }
  QDBusInterface time("org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", bus);
  // Absolute microseconds since 1970 (UTC); not interactive: nobody answers a question.
  const QDBusMessage reply = time.call("SetTime", qlonglong(when) * 1000000LL, false, false);
  // A refusal by the desktop's policy also arrives as an error reply.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (error) *error = reply.errorMessage().toStdString();
    return false;
  }
  return true;
}

}  // namespace platform
