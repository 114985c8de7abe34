#pragma once
// The scan of used codecs: every selected load-object command's media (each one when
// nothing is selected) is analysed again, and the commands whose decoder choice or stream
// details changed mark the project modified.
//
// Threads: the user-interface thread, inside the store's shared access; the analysis
// waits for the media object's locks.
#include <cstdint>
#include <functional>

class TCommandListmanager;

struct TLumaGRIDCodecScanHooks {
  std::function<void()> ProcessMessages;       // between commands: messages, the timeline's repaint
  std::function<void()> MarkModified;          // a command's media changed
  std::function<void()> RefreshRendererMedia;  // at the end
};

struct TLumaGRIDCodecScanResult {
  int32_t Streams = 0;
  int32_t Changed = 0;
  bool Cancelled = false;
};

// False (nothing scanned) while a scan runs.
bool IsScanningCodecs();
TLumaGRIDCodecScanResult ScanUsedCodecs(TCommandListmanager& store, const TLumaGRIDCodecScanHooks& hooks);
