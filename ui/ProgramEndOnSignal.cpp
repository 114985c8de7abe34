/*
 * Turns a termination signal into a callback on the main loop, and ends the program only after
 * nested loops have unwound. The signal handler writes a byte to a socket pair, whose notifier
 * runs the installed callback. Ending works by retry: each attempt closes what is open and, while
 * something still waits, a timer starts the next one until the time is up.
 */
#include "ui/ProgramEndOnSignal.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Globale_Definitionen.h"
#include "ui/MOXDialogWithTimeOut.h"

namespace {

// The level of the application's own message loop; a box or dialog runs one more.
constexpr int kMainLoopLevel = 1;
constexpr int kRetryMs = 10;

int gSignalPipe[2] = {-1, -1};
QSocketNotifier* gNotifier = nullptr;
std::function<void()> gOnSignal;

void OnTerminationSignal(int) {
  const char c = 1;
  // A signal handler may only do async-signal-safe work, so everything beyond this write is left
  // to the notifier.
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

void EndWhenFree(std::function<bool()> mayEndNow, std::function<void()> endInOrder, uint32_t startTick,
                 uint32_t giveUpMs) {
  const int open = CloseOpenDialogsForProgramEnd();
  const bool nested = QThread::currentThread()->loopLevel() > kMainLoopLevel;
  // Dialogs closed just now still count as waiting, because the loops they run return only after
  // this call has; a later attempt finds them gone.
  const bool waiting = open > 0 || nested || (mayEndNow && !mayEndNow());
  // The unsigned difference survives a wrap of the tick counter: start 4294967290 and now 4 give
  // 10 ms.
  if (waiting && static_cast<uint32_t>(GetMasterTickMS() - startTick) < giveUpMs) {
    QTimer::singleShot(kRetryMs, QCoreApplication::instance(),
                       [mayEndNow = std::move(mayEndNow), endInOrder = std::move(endInOrder), startTick, giveUpMs] {
                         EndWhenFree(mayEndNow, endInOrder, startTick, giveUpMs);
                       });
    return;
  }
  endInOrder();
}

}  // namespace

int CloseOpenDialogsForProgramEnd() {
  int open = AnswerOpenMessageBoxesForProgramEnd();
  // A menu open on the screen runs a loop of its own too.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    ++open;
  }
  QWidget* modal = QApplication::activeModalWidget();
  // The self-closing boxes were answered and counted above.
  if (modal && !qobject_cast<TFormMOXDialogWithTimeOut*>(modal)) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    ++open;
  }
  return open;
}

void EndProgramAfterOpenDialogs(std::function<bool()> mayEndNow, std::function<void()> endInOrder,
                                uint32_t giveUpMs) {
  EndWhenFree(std::move(mayEndNow), std::move(endInOrder), GetMasterTickMS(), giveUpMs);
}

bool InstallTerminationSignalHandlers(std::function<void()> onSignal) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || gNotifier) return false;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return false;
  gOnSignal = std::move(onSignal);
  gNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, app);
  QObject::connect(gNotifier, &QSocketNotifier::activated, app, [] {
    char c;
    // One byte per activation: bytes left over keep the socket readable and bring further
    // callbacks.
    [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &c, 1);
    if (gOnSignal) gOnSignal();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Installed last, when the socket pair, callback and notifier are ready for a signal.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return true;
}

void UninstallTerminationSignalHandlers() {
  // The default handling comes back first, so no later signal writes to a closed descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  delete gNotifier;
  gNotifier = nullptr;
  gOnSignal = nullptr;
  for (int& fd : gSignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}
