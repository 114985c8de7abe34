#include "foundation/StatusText.h"

#include <QCoreApplication>
#include <QThread>

#include "foundation/Globale_Definitionen.h"
#include "foundation/UserInterfaceThread.h"

std::string FormatStatusPanelText(const std::string& text) {
  if (text.empty()) return {};
  std::string shown = " " + text;
  for (char& c : shown)
    if (c == '\r' || c == '\n') c = ' ';
  return shown;
}

TStatusText::TStatusText(TShowFn showNow, TShowFn splash)
    : showNow_(std::move(showNow)), splash_(std::move(splash)) {}

void TStatusText::SetStatusBarText(const std::string& text) {
  const bool uiThread = OnUserInterfaceThread();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (text == text_) return;
    text_ = text;
    // The others' texts wait for the idle loop; so does an empty one.
    pending_ = text.empty() || !uiThread || !showNow_;
  }
  // Shown outside the lock: the status bar may log, which comes back here.
  if (!text.empty() && uiThread && showNow_) showNow_(FormatStatusPanelText(text));
  if (uiThread && !ProgramStarted.load() && splash_) splash_(text);
}

bool TStatusText::TakePendingText(std::string& panelText) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!pending_) return false;
  pending_ = false;
  panelText = FormatStatusPanelText(text_);
  return true;
}

std::string TStatusText::Text() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}
