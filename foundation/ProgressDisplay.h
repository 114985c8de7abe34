#pragma once
// The program-wide progress display as the core layers see it. The window layer
// installs the progress window; until then nothing is shown.
#include <cstdint>
#include <string>

class IProgressDisplay {
 public:
  virtual ~IProgressDisplay() = default;
  // Nestable: every Begin has its End.
  virtual void Begin(const std::string& caption, int64_t maximum) = 0;
  virtual void SetTexts(const std::string& first, const std::string& second) = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Both of one step (a file's next section): a window brings them up in one go.
  virtual void SetTextsAndPosition(const std::string& first, const std::string& second, int64_t position) {
    SetTexts(first, second);
    SetPosition(position);
  }
  virtual void End() = 0;
  // True once the user asked to stop (Escape).
  virtual bool StopRequested() = 0;
};

// nullptr restores the silent display; returns the previous one.
IProgressDisplay* SetProgressDisplay(IProgressDisplay* display);
IProgressDisplay& ProgressDisplay();
