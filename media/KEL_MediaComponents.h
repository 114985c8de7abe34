#pragma once
// FFmpeg components as the filters of a source's chain: "demuxer:", "decoder:", "filter:"
// or "device:" followed by FFmpeg's own name, each with a GUID made from that text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Globale_Routines.h"

TGUID ComponentGUID(const std::string& componentName);
// True when this machine's FFmpeg has the component; a name of another form is not.
bool IsComponentAvailable(const std::string& componentName);

// The names FFmpeg may open for a source name, tried in order, and the protocols allowed
// while doing so. Empty for a name that is neither a plain file nor a URL of a known scheme.
std::vector<std::string> MediaOpenCandidates(const std::string& name, std::string& protocols);

struct AVDictionary;

// Opening a network source, its stream information included, gives up after this long on
// the media tick, so a server that accepts and then stays silent holds neither a player nor
// an analysis; once open, a read that gets nothing for kNetworkReadTimeoutMs ends the stream.
inline constexpr uint32_t kNetworkOpenWaitMs = 20000;
inline constexpr int64_t kNetworkReadTimeoutMs = 5000;

// The options an open of one candidate takes: the allowed protocols and, for a network
// source, the read time-out.
void SetMediaOpenOptions(AVDictionary** options, const std::string& protocols);

// One open's wait, for FFmpeg's interrupt callback: over once abort says so or, for a
// network source, once the open wait has passed since Begin. Between opens it is never over.
// Abort is asked only while an open runs, on the opening thread.
class TMediaOpenWait {
 public:
  void Begin(const std::string& protocols, std::function<bool()> abort);
  void End();
  bool Over() const;
  bool TimedOut() const;
  static int Interrupted(void* self) { return static_cast<TMediaOpenWait*>(self)->Over() ? 1 : 0; }

 private:
  std::atomic<bool> active_{false};
  std::atomic<bool> network_{false};
  std::atomic<uint32_t> start_{0};
  std::function<bool()> abort_;
};

uint32_t MediaOpenTick();
void SetMediaOpenTickForTests(std::function<uint32_t()> tick);
