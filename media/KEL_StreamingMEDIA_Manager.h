#pragma once
// The one streaming-media objects manager: the registry of living media objects, the
// freeing of released ones, and (with the graph layer) the component lists and blacklist.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "project/OutputManagerInterfaces.h"

class TKEL_StreamingMediaDataObject;
class IKEL_MediaGraph;
class TKEL_streamingMEDIA_Player_BaseClass;

// Lets one graph build run at a time: an auto-reset event, initially set. A waiter that
// is not let in within its time (master-tick milliseconds) goes on anyway.
class TGraphBuildGate {
 public:
  bool Wait(uint32_t timeoutMs);  // true when the gate was taken
  void Set();
  int32_t Waiting();  // callers now in Wait
  // The tick the time-out is counted on; the master tick unless a test sets its own.
  static void SetTickSourceForTests(std::function<uint32_t()> tick);

 private:
  std::mutex lock_;
  std::condition_variable set_;
  bool signalled_ = true;
  int32_t waiting_ = 0;
};

// What the media files' open dialog is set to (the dialog itself belongs to the windows).
struct TMediaOpenDialogSettings {
  std::string DefaultExt;
  std::string Filter;
  int32_t FilterIndex = 1;
};
// "streamingMEDIA files (...)|" with every extension of the streaming-media file types,
// then a line of its own for each one flagged as a media type.
std::string MediaOpenDialogFilter();

class TGlobal_streamingMEDIAObjectsManager : public IStreamingMediaObjectsManager {
 public:
  TGlobal_streamingMEDIAObjectsManager();
  ~TGlobal_streamingMEDIAObjectsManager() override;  // frees every registered object

  // Registry ids are handed out once and never reused, so a freed object's id stays
  // unregistered even when a new object takes its address.
  uint64_t Register(TKEL_StreamingMediaDataObject* object);
  void Unregister(uint64_t id);
  bool IsMediaObjectUnregistered(uint64_t id);
  int32_t GetRegisteredCount();
  void SetDeletionsPending();
  bool GetDeletionsPending();
  // All: every object; otherwise, only when deletions are pending, the released ones.
  void FreeReleasedMediaObjects(bool all) override;

  // Components the operator does not want ("Unused_Codecs.txt" in the configuration
  // folder, one name a line), matched as written.
  void LoadUnusedCodecs();
  bool SaveUnusedCodecs();
  void AddUnusedCodec(const std::string& name);
  void RemoveUnusedCodec(const std::string& name);
  bool IsUnusedCodec(const std::string& name);
  // The whole list (empty lines dropped), saved at once; then every component list is
  // enumerated again.
  bool SetUnusedCodecs(const std::vector<std::string>& names);
  // Fills the component lists from this machine's FFmpeg, or from the three cache files
  // when they still match it.
  void RescanFilters(bool forceRescan);
  std::vector<std::string> GetFilterNames();
  std::vector<std::pair<int32_t, std::string>> GetSourceFilterNames();
  std::vector<std::pair<int32_t, std::string>> GetSplitterNames();
  bool LastScanUsedCache() const { return lastScanUsedCache_; }
  // Lists the video input devices again; true when their number changed (false on failure).
  bool VideoInputDevicesChanged();

  // Stops the graph and releases its source and decoders; a player's sinks stay in it,
  // without a player the sink is taken out too.
  void ReleaseGraph(IKEL_MediaGraph* graph, TKEL_streamingMEDIA_Player_BaseClass* player);
  // Writes the settings kept across runs and "Unused_Codecs.txt"; called at shut-down.
  void SaveSettings();

  TGraphBuildGate GraphBuildGate;
  std::string KeptGraphFileName;
  TMediaOpenDialogSettings OpenDialog;

 private:
  std::recursive_mutex FilterLock;
  std::set<std::string> UnusedCodecs;
  std::vector<std::string> FilterNames;
  std::vector<std::pair<int32_t, std::string>> SourceFilterNames;
  std::vector<std::pair<int32_t, std::string>> SplitterNames;
  bool lastScanUsedCache_ = false;
  int32_t videoInputDeviceCount_ = -1;

  std::recursive_mutex RegistryLock;
  std::map<uint64_t, TKEL_StreamingMediaDataObject*> ObjectRegistry;
  bool DeletionsPending = false;
};

// The blacklist: fragments of names that never play, then the operator's unused list.
// A component of the lists ("decoder:h264", "demuxer:mov", "filter:scale", "device:v4l2"):
// its long name and its options, one a line; empty when FFmpeg has no such component.
std::string DescribeMediaComponent(const std::string& name);
bool IsFilterAllowed(TGlobal_streamingMEDIAObjectsManager* manager, const std::string& name, bool strict);
void LogStreamingMessage(const std::string& text);
// The component names this machine's FFmpeg offers, in its own order: demuxers, then
// decoders, then filters, then input devices.
std::vector<std::string> EnumerateComponents();

// The process-wide instance (null until the unit is initialised).
TGlobal_streamingMEDIAObjectsManager* GetStreamingMediaObjectsManager();
void InitializeStreamingMediaUnit();
void FinalizeStreamingMediaUnit();
