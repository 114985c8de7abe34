#pragma once
// The main window's status text, which any thread may set. Only the user-interface thread
// shows it: its own texts at once, those of other threads (and an empty text) at the idle
// loop's next pass, which takes them here.
#include <functional>
#include <mutex>
#include <string>

// " " + the text with every CR and LF replaced by a blank; "" for an empty text.
std::string FormatStatusPanelText(const std::string& text);

class TStatusText {
 public:
  // showNow puts a panel text into the status bar and repaints it; splash shows a text on
  // the start-up splash. Both run on the user-interface thread only.
  using TShowFn = std::function<void(const std::string&)>;
  TStatusText(TShowFn showNow, TShowFn splash);

  // The same text again does nothing.
  void SetStatusBarText(const std::string& text);
  // For the idle loop: the panel text of a text that waits to be shown; false when none.
  bool TakePendingText(std::string& panelText);
  std::string Text() const;

 private:
  mutable std::mutex lock_;
  std::string text_;
  bool pending_ = false;  // the status bar's Tag handoff
  TShowFn showNow_;
  TShowFn splash_;
};
