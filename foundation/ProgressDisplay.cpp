/*
 * Keeps the current progress display in one atomic pointer, so callers on any thread get a usable
 * object and need no null check.
 */
#include "foundation/ProgressDisplay.h"

#include <atomic>

namespace {
class TSilentProgress : public IProgressDisplay {
 public:
  void Begin(const std::string&, int64_t) override {}
  void SetTexts(const std::string&, const std::string&) override {}
  void SetPosition(int64_t) override {}
  void End() override {}
  bool StopRequested() override { return false; }
};
TSilentProgress gSilent;
std::atomic<IProgressDisplay*> gDisplay{nullptr};
}  // namespace

IProgressDisplay* SetProgressDisplay(IProgressDisplay* display) { return gDisplay.exchange(display); }

// Loaded once, so a swap between test and use cannot yield null; a replaced display must outlive
// references already handed out.
IProgressDisplay& ProgressDisplay() {
  IProgressDisplay* d = gDisplay.load();
  return d ? *d : gSilent;
}
