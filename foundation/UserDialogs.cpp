/*
 * Forwards each call to the dialogs held in one atomic pointer; without any, it logs "caption:
 * text" and returns at once, without waiting for timeOutMs.
 */
#include "foundation/UserDialogs.h"

#include <atomic>

#include "foundation/Program_Log.h"

namespace {
std::atomic<IUserDialogs*> gDialogs{nullptr};
}

IUserDialogs* SetUserDialogs(IUserDialogs* dialogs) { return gDialogs.exchange(dialogs); }

// Without dialogs the answer is IDTIMEOUT whatever the flags, so callers must expect it beside the
// button values.
int TMOXDialogWithTimeOut::MessageBoxWithTimeOut(const std::string& text,
                                                 const std::string& caption, uint32_t timeOutMs,
                                                 uint32_t flags) {
  if (IUserDialogs* d = gDialogs.load()) return d->MessageBoxWithTimeOut(text, caption, timeOutMs, flags);
  WriteLogLine(caption + ": " + text, true, "");
  return IDTIMEOUT;
}

int TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut(const std::string& caption,
                                                    const std::string& text, uint32_t timeOutMs,
                                                    bool defaultIsYes, bool yesNo) {
  if (IUserDialogs* d = gDialogs.load())
    return d->ExecuteDialogWithTimeOut(caption, text, timeOutMs, defaultIsYes, yesNo);
  WriteLogLine(caption + ": " + text, true, "");
  // yesNo counts only when the default is not yes: defaultIsYes gives IDYES even with yesNo false.
  return defaultIsYes ? IDYES : (yesNo ? IDNO : IDCANCEL);
}
